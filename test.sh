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
# MARLITH_JOBS bounds the parallel compilations and tests (default: the cores this
# process may run on); MARLITH_TEST_SLOTS how many tests that need a display
# or the sound sink run at once (tools/test-services.sh).
JOBS="${MARLITH_JOBS:-$(nproc)}"
start=$(date +%s)

cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" -j "$JOBS"
ccache --show-stats 2>/dev/null | grep -E "Hits|Misses|hit rate" || true

source tools/test-services.sh
trap stop_test_services EXIT
if ! start_test_services "build/$PRESET"; then
  echo "test.sh: a test service that this build needs did not start (see above); failing under CI"
  exit 1
fi

status=0
# Passing tests keep their whole output in the log (the sanitizers print
# what they suppressed at the very end of each process). Tests that need a
# display or the sound sink each take one of the test service slots that
# the resource file names (the test presets pass MARLITH_TEST_RESOURCE_SPEC).
ctest --preset "$PRESET" -j "$JOBS" --timeout 300 --test-output-size-passed 4000000 \
  --test-output-size-failed 4000000 --test-output-truncation head "$@" || status=$?
if [ "$PRESET" = asan ] || [ "$PRESET" = tsan ]; then
  ./tools/sanitizers/suppressed-counts.sh "build/$PRESET/Testing/Temporary/LastTest.log" || true
fi
# Under CI only the skips that the build itself explains are allowed.
allowed_skips=""
if [ "${CI:-}" = "true" ] && [ "$PRESET" = ci ]; then
  allowed_skips=tools/ci-allowed-skips.txt
fi
./tools/skipped-tests.sh "build/$PRESET/Testing/Temporary/LastTest.log" $allowed_skips || status=1
# A service that ended during the run left the tests after it without
# their display or sink: the run fails with it.
if ! stop_test_services; then
  echo "test.sh: a test service ended during the run (see above)"
  status=1
fi
trap - EXIT
echo "test.sh: finished in $(( $(date +%s) - start )) s with status $status"
exit $status
