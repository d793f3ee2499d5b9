#!/usr/bin/env bash
# Builds the optimised benchmark programs and runs every one of them; prints
# each benchmark's time and, where it names a baseline measured in the same
# run (its label "baseline=<name>"), the ratio to that baseline; where it
# gives a goal (a counter "goal_max_<counter>", the counter "ms" being its
# time), the goal and whether the run met it. The render benchmarks draw on
# an X display: without one, an Xvfb of its own is started.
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
trap 'stop_pipewire; stop_xvfb; rm -rf "$out"' EXIT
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
# A benchmark run a fixed number of times carries "/iterations:N" in its
# name; the baselines are named without it.
def bare(name):
    return re.sub(r"/iterations:\d+", "", name)
for f in sorted(pathlib.Path(sys.argv[1]).glob("*.json")):
    data = json.loads(f.read_text())
    times, mine = {}, []
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        t = b["real_time"] * scale
        times[bare(b["name"])] = t
        label = b.get("label", "")
        goals = []
        for key, value in b.items():
            if key.startswith("goal_max_"):
                measured = key[len("goal_max_"):]
                got = t if measured == "ms" else b.get(measured)
                shown = "?" if got is None else f"{got:.3g}"
                goals.append((f"{measured} {shown} <= {value:g}", got is not None and got <= value))
        mine.append((b["name"], t, label[len("baseline="):] if label.startswith("baseline=") else "", goals))
    rows += [(f.stem, name, t, base, times.get(base), goals) for name, t, base, goals in mine]
print(f"{'program':<22} {'benchmark':<58} {'ms':>12} {'baseline ms':>12} {'ratio':>8}  {'goal':<32} {'met':<4}")
missed = 0
for prog, name, t, base, bt, goals in rows:
    ratio = f"{t / bt:8.2f}" if bt else f"{'':>8}"
    bts = f"{bt:12.4f}" if bt else f"{'':>12}"
    goal = "; ".join(g for g, _ in goals)
    met = ("yes" if all(ok for _, ok in goals) else "NO") if goals else ""
    missed += sum(1 for _, ok in goals if not ok)
    print(f"{prog:<22} {name:<58} {t:12.4f} {bts} {ratio}  {goal:<32} {met:<4}")
if missed:
    print(f"{missed} goal(s) not met")
PY
