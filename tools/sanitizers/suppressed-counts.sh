#!/usr/bin/env bash
# Sums, over every test process in a ctest log, the reports each sanitizer
# suppression entry hid, so that a suppression that grows shows:
#   tools/sanitizers/suppressed-counts.sh build/tsan/Testing/Temporary/LastTest.log
# The thread sanitizer prints "ThreadSanitizer: Matched N suppressions" and
# then "<count> <type>:<pattern>" a line; the leak checker prints
# "Suppressions used:", a heading, then "<count> <bytes> <pattern>" a line.
# (The undefined-behaviour sanitizer does not count what it suppresses.)
set -euo pipefail
log="${1:?the ctest log}"
[ -f "$log" ] || { echo "suppressed reports: no log $log"; exit 1; }
awk '
  /ThreadSanitizer: Matched [0-9]+ suppressions/ { mode = "tsan"; next }
  /^Suppressions used:/ { mode = "lsan-head"; next }
  mode == "lsan-head" { mode = "lsan"; next }
  mode == "tsan" && $1 ~ /^[0-9]+$/ && NF == 2 { tsan[$2] += $1; next }
  mode == "lsan" && $1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+$/ && NF == 3 { lsan["leak:" $3] += $1; next }
  { mode = "" }
  END {
    n = 0
    for (k in tsan) { printf "  %7d  %s (tsan.supp)\n", tsan[k], k; n++ }
    for (k in lsan) { printf "  %7d  %s (lsan.supp)\n", lsan[k], k; n++ }
    if (n == 0) print "  none"
  }
' "$log" | { echo "test.sh: reports suppressed per suppression entry:"; sort -k2; }
