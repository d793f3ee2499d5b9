#!/usr/bin/env bash
# The show soak: the program plays a generated show in a loop for the given
# minutes (default 10) while faults are injected on a schedule (a medium
# renamed away and back, saves onto a nearly full disk, the sound device lost
# and back, floods on the web and TCP/IP ports, a second program joining and
# leaving the show network, a modal question, kill -9 and a restart). At the
# end it prints one table of what the program counted and writes it as CSV
# (build/<preset>/soak/soak.csv); it exits non-zero when anything was lost.
#   ./soak.sh [minutes]
#   MARLITH_PRESET=dev ./soak.sh 30
#   MARLITH_SOAK_BLOCK_MS=50 MARLITH_SOAK_BLOCKS=2 ./soak.sh 1   the sound
#       output's block length and count for the show (its sound settings)
#   MARLITH_SOAK_PLANT=silent-refill ./soak.sh 1   plants one fault no
#       counter of the program reports (silent-refill, unqueued-block,
#       frame-stall, marker-drop): the soak must then fail
#   MARLITH_JOBS bounds the parallel compilations (default: all cores)
set -euo pipefail
cd "$(dirname "$0")"
minutes="${1:-10}"
if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -lt 1 ]; then
  echo "usage: ./soak.sh [minutes]" >&2
  exit 2
fi
source tools/build-env.sh

PRESET="${MARLITH_PRESET:-ci}"
build="build/$PRESET"
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" -j "${MARLITH_JOBS:-$(nproc)}" --target soak_tests marlith2

source tools/test-services.sh
trap stop_test_services EXIT
# The soak runs alone, on the first (only) slot's services.
if ! CI=true MARLITH_TEST_SLOTS=1 start_test_services "$build"; then
  echo "soak.sh: a test service did not start (see above)"
  exit 1
fi

# The environment the test suite gives the soak (HOME and XDG folders are
# made per process by the test main).
export XDG_CACHE_HOME="$PWD/$build/test-env/cache" GST_REGISTRY="$PWD/$build/test-env/gst-registry.bin"
export MARLITH_TEST_LABEL=soak LP_NUM_THREADS=2 QT_QPA_PLATFORM=xcb
export MARLITH_SOAK_SECONDS=$((minutes * 60)) MARLITH_SOAK_CSV="$PWD/$build/soak/soak.csv"
status=0
# The test starts itself in a mount namespace with the small file system.
"$build/tests/soak/soak_tests" || status=$?
echo "soak.sh: table written to $MARLITH_SOAK_CSV; status $status"
exit $status
