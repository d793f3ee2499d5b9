#!/usr/bin/env bash
# Counts the tests of a ctest log that skipped, with their reasons:
#   tools/skipped-tests.sh build/ci/Testing/Temporary/LastTest.log
# The log holds each test's whole output; a Google Test skip prints
# "<file>:<line>: Skipped", its message, then "[  SKIPPED ]", and ctest
# records the skip in the test's pass reason. (The log serves where each
# process's own result file cannot: processes of one executable that run
# at once pick the same result file name and overwrite each other's.)
set -euo pipefail
log="${1:?the ctest log}"
[ -f "$log" ] || { echo "test.sh: no log $log to count skipped tests in"; exit 1; }
awk '
  /^[0-9]+\/[0-9]+ Test: / { msg = ""; grab = 0; next }
  /: Skipped$/ { grab = 1; next }
  grab && /^\[  SKIPPED \]/ { grab = 0; next }
  grab { msg = msg (msg == "" ? "" : " ") $0; next }
  /^Skip regular expression found in output/ {
    n++
    reasons[msg == "" ? "(no reason given)" : msg]++
  }
  END {
    printf "test.sh: %d test(s) skipped\n", n
    for (r in reasons) printf "  %5d %s\n", reasons[r], r
  }
' "$log"
