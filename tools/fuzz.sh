#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (the fuzz preset: libFuzzer
# with the address and undefined-behaviour sanitizers) and runs each of them.
#   tools/fuzz.sh [seconds] [target...]
# seconds: run time per target (default 60). FUZZ_JOBS targets run at once
# (default 3); FUZZ_BUILD_JOBS compilations run at once while building
# (default FUZZ_JOBS). Seeds come from tests/fuzz/seeds, the test fixtures and the
# kept regression inputs; each target's corpus grows in build/fuzz/corpus.
# A target that finds a fault leaves its input in build/fuzz/findings/<target>;
# after the mend it goes to tests/fuzz/regressions/<target>, which the unit
# test FuzzRegressions replays. Exits non-zero when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET="${1:-60}"
shift || true
JOBS="${FUZZ_JOBS:-3}"
BUILD_JOBS="${FUZZ_BUILD_JOBS:-$JOBS}"

# The compiler and its runtime (libFuzzer and the sanitizers).
need=()
for p in clang-14 libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get install -y -o DPkg::Lock::Timeout=600 "${need[@]}"
fi

./tools/install-deps.sh
source tools/build-env.sh
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j "$BUILD_JOBS" --target fuzzers

if [ $# -gt 0 ]; then
  TARGETS=("$@")
else
  TARGETS=(binary_stream section_file settings_file remote_command_text network_text
           network_utf16_reader wave_file peak_file preset_file preset_texts project_open undo_block web_request
           shownet_download xml_text)
fi

# Seeds of each target: its own folder, matching fixtures, regression inputs.
seed_sources() {
  case "$1" in
    section_file) echo tests/fixtures/core/section_written.txt tests/fixtures/core/section_legacy_8bit.txt ;;
    settings_file) echo tests/fixtures/core/settings/*.ini ;;
    binary_stream) echo tests/fixtures/core/stream_values.bin ;;
    project_open) echo tests/fixtures/model/*.KTR_Project_Quovanta_Veldt ;;
  esac
}

OUT=build/fuzz/runs
rm -rf "$OUT"
mkdir -p "$OUT"
run_one() {
  local t="$1"
  local corpus="build/fuzz/corpus/$t" findings="build/fuzz/findings/$t"
  mkdir -p "$corpus" "$findings"
  for s in $(seed_sources "$t") tests/fuzz/seeds/"$t"/* tests/fuzz/regressions/"$t"/*; do
    [ -f "$s" ] && cp -n "$s" "$corpus/" 2>/dev/null || true
  done
  local rc=0
  # The undefined-behaviour checks are built recoverable (as in the test
  # presets) so that the suppression file applies; halt_on_error still ends
  # the run at the first report it does not suppress.
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tools/sanitizers/ubsan.supp" \
  ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1" \
  LSAN_OPTIONS="suppressions=$PWD/tools/sanitizers/lsan.supp" \
  "build/fuzz/tests/fuzz/fuzz_$t" -max_total_time="$SECONDS_PER_TARGET" -timeout=20 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" \
      >"$OUT/$t.log" 2>&1 || rc=$?
  local execs
  execs=$(grep -E "^stat::number_of_executed_units" "$OUT/$t.log" | awk '{print $2}' | tail -1)
  echo "$t: ${execs:-?} executions, exit $rc" | tee -a "$OUT/summary.txt"
  return $rc
}

status=0
pids=()
names=()
for t in "${TARGETS[@]}"; do
  run_one "$t" &
  pids+=($!)
  names+=("$t")
  if [ ${#pids[@]} -ge "$JOBS" ]; then
    wait "${pids[0]}" || { status=1; echo "fuzz: ${names[0]} FAILED (see $OUT/${names[0]}.log)"; }
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { status=1; echo "fuzz: ${names[$i]} FAILED (see $OUT/${names[$i]}.log)"; }
done
echo "fuzz: finished with status $status"
exit $status
