#!/usr/bin/env bash
# Builds everything and runs every test; exits non-zero on any failure.
#   ./test.sh                 the CI build (unity, light optimisation)
#   MARLITH_PRESET=dev ./test.sh    another preset (dev, asan, tsan)
#   ./test.sh -L unit         extra arguments go to ctest
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
source tools/build-env.sh

PRESET="${MARLITH_PRESET:-ci}"
JOBS="$(nproc)"
start=$(date +%s)

cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" -j "$JOBS"
ccache --show-stats 2>/dev/null | grep -E "Hits|Misses|hit rate" || true

source tools/test-services.sh
start_test_services "build/$PRESET"
trap stop_test_services EXIT

status=0
ctest --preset "$PRESET" -j "$JOBS" --timeout 300 "$@" || status=$?
echo "test.sh: finished in $(( $(date +%s) - start )) s with status $status"
exit $status
