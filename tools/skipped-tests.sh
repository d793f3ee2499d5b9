#!/usr/bin/env bash
# Counts the tests of a ctest log that skipped, with their reasons:
#   tools/skipped-tests.sh build/ci/Testing/Temporary/LastTest.log [allowed]
# The log holds each test's whole output; a Google Test skip prints
# "<file>:<line>: Skipped", its message, then "[  SKIPPED ]", and ctest
# records the skip in the test's pass reason. (The log serves where each
# process's own result file cannot: processes of one executable that run
# at once pick the same result file name and overwrite each other's.)
# With a file of allowed reasons (one per line, # comments), a skip for any
# other reason fails: under CI a missing tool, plugin or service never
# passes as a skip.
set -euo pipefail
log="${1:?the ctest log}"
allowed="${2:-}"
[ -f "$log" ] || { echo "test.sh: no log $log to count skipped tests in"; exit 1; }
awk -v allowedFile="$allowed" '
  BEGIN {
    if (allowedFile != "") {
      checking = 1
      while ((getline line < allowedFile) > 0)
        if (line != "" && line !~ /^#/) ok[line] = 1
    }
  }
  /^[0-9]+\/[0-9]+ Test: / { msg = ""; grab = 0; next }
  /: Skipped$/ { grab = 1; next }
  grab && /^\[  SKIPPED \]/ { grab = 0; next }
  grab { msg = msg (msg == "" ? "" : " ") $0; next }
  /^Skip regular expression found in output/ {
    n++
    reason = msg == "" ? "(no reason given)" : msg
    reasons[reason]++
    if (checking && !(reason in ok)) bad++
  }
  END {
    printf "test.sh: %d test(s) skipped\n", n
    for (r in reasons) printf "  %5d %s%s\n", reasons[r], r, (checking && !(r in ok)) ? "   <- not allowed" : ""
    if (bad > 0) {
      printf "test.sh: %d test(s) skipped for a reason %s does not allow\n", bad, allowedFile
      exit 1
    }
  }
' "$log"
