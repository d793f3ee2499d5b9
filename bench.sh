#!/usr/bin/env bash
# Builds the optimised benchmark programs and runs every one of them; prints
# each benchmark's time and, for every baseline it names as measured in the
# same run (its label: "baseline=<name>" or "baseline=<name>@<goal>", several
# separated by blanks), a row with the ratio to that baseline and its goal
# (the largest ratio allowed; "no goal" where none is given); where it gives
# a goal as a counter ("goal_max_<counter>", the counter "ms" being its time),
# the goal and whether the run met it. A goal is met only by a value above
# zero (a "_percent" counter: zero or above). A benchmark that reports an
# error is named at the end, and the run then ends with status 1. The render
# benchmarks draw on an X display: without one, an Xvfb of its own is
# started.
#   ./bench.sh                 all programs
#   ./bench.sh bench_projekt   only the named programs
#   JOBS=2 ./bench.sh          fewer build jobs (default 3)
set -euo pipefail
cd "$(dirname "$0")"
if [ -f tools/build-env.sh ]; then source tools/build-env.sh; fi
cmake --preset bench >/dev/null
cmake --build --preset bench -j "${JOBS:-3}"

# The sound soak plays into a PipeWire null sink of its own.
source tools/test-services.sh
if command -v pipewire >/dev/null && command -v wireplumber >/dev/null && command -v dbus-run-session >/dev/null; then
    mkdir -p build/bench/test-env
    start_pipewire "$PWD/build/bench/test-env/pipewire"
fi
if [ -z "${DISPLAY:-}" ]; then
    start_xvfb
fi
out="$(mktemp -d)"
# A service that ended during the run (said by stop_test_services) ends
# the run with status 1: the benchmarks after it measured without it.
trap 'rm -rf "$out"; stop_test_services' EXIT
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
    mapfile -t programs < <(find build/bench/bench -maxdepth 1 -type f -executable -name 'bench_*' -printf '%f\n' | sort)
fi
for p in "${programs[@]}"; do
    echo "running $p ..." >&2
    "build/bench/bench/$p" --benchmark_format=json --benchmark_out="$out/$p.json" \
        --benchmark_out_format=json >/dev/null
done

python3 - "$out" <<'PY'
import json, pathlib, re, sys
rows = []
# A benchmark that reported an error measured nothing: it is named below and
# the run ends with status 1.
failed = []
# A benchmark run a fixed number of times carries "/iterations:N" in its
# name; the baselines are named without it.
def bare(name):
    return re.sub(r"/iterations:\d+", "", name)
# A goal is met only by a measured value above zero: a ratio of zero or
# below says the measurement failed (or took out more than it measured).
# A share of time (a "_percent" counter) may be zero: a process at rest
# can use no processor time at all; below zero it was not measured.
def met(got, limit, zero_ok=False):
    return got is not None and (0 <= got if zero_ok else 0 < got) and got <= limit
for f in sorted(pathlib.Path(sys.argv[1]).glob("*.json")):
    data = json.loads(f.read_text())
    times, mine = {}, []
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        if b.get("error_occurred"):
            failed.append((f.stem, b["name"], b.get("error_message", "")))
            continue
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        t = b["real_time"] * scale
        times[bare(b["name"])] = t
        # The label names the baselines, each as "baseline=<name>" with an
        # optional "@<goal>" (the largest ratio allowed), separated by blanks.
        baselines = []
        for token in b.get("label", "").split():
            if token.startswith("baseline="):
                base, _, goal = token[len("baseline="):].partition("@")
                baselines.append((base, float(goal) if goal else None))
        goals = []
        for key, value in b.items():
            if key.startswith("goal_max_"):
                measured = key[len("goal_max_"):]
                got = t if measured == "ms" else b.get(measured)
                shown = "?" if got is None else f"{got:.3g}"
                goals.append((f"{measured} {shown} <= {value:g}", met(got, value, measured.endswith("_percent"))))
        mine.append((b["name"], t, baselines, goals))
    for name, t, baselines, goals in mine:
        for i, (base, goal) in enumerate(baselines or [("", None)]):
            bt = times.get(base) if base else None
            ratio = t / bt if bt else None
            row_goals = list(goals) if i == 0 else []
            if base:
                if goal is None:
                    row_goals.insert(0, ("ratio: no goal", None))
                else:
                    row_goals.insert(0, (f"ratio <= {goal:g}", met(ratio, goal)))
            rows.append((f.stem, name if i == 0 else "  (same)", t, base, bt, ratio, row_goals))
print(f"{'program':<22} {'benchmark':<58} {'ms':>12} {'baseline':<40} {'baseline ms':>12} {'ratio':>8}  {'goal':<36} {'met':<4}")
missed = 0
for prog, name, t, base, bt, ratio, goals in rows:
    ratios = f"{ratio:8.2f}" if ratio is not None else f"{'':>8}"
    bts = f"{bt:12.4f}" if bt else f"{'':>12}"
    judged = [ok for _, ok in goals if ok is not None]
    goal = "; ".join(g for g, _ in goals)
    verdict = ("yes" if all(judged) else "NO") if judged else ""
    missed += sum(1 for ok in judged if not ok)
    print(f"{prog:<22} {name:<58} {t:12.4f} {base:<40} {bts} {ratios}  {goal:<36} {verdict:<4}")
if missed:
    print(f"{missed} goal(s) not met")
for prog, name, why in failed:
    print(f"FAILED {prog} {name}: {why}")
sys.exit(1 if failed else 0)
PY
