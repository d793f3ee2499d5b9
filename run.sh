#!/usr/bin/env bash
# Builds the program and starts it; arguments are handed to it (files to open).
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
source tools/build-env.sh

PRESET="${MARLITH_PRESET:-dev}"
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" --target marlith2

EXE="build/$PRESET/bin/marlith2"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display found; starting the program on a virtual display (Xvfb)."
  echo "run.sh: its windows are not visible; use 'xwd -root -display \$DISPLAY' for a screenshot."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$EXE" "$@"
fi
exec "$EXE" "$@"
