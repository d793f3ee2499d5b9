#!/usr/bin/env bash
# Writes the screen set into OUTDIR: the real main window with the real
# timeline on its own Xvfb display (1920 x 1080), a generated show with a
# control track, two wave tracks and an object track, and one PNG per main
# state (empty, show open, zoomed in and out, each track kind, a command
# selected, playing, each tool-window tab, each settings page), then the
# open show, the tool windows and the settings pages again in the default
# dark style ("NN_dark_..."), for a person to look at; then the program
# itself, started on the same display, opens every window of its own and
# every dialog of its menus, then every command editor from a double-click
# on its command in the timeline, and pictures each in its default (dark)
# style ("program_dark_...", "program_dark_editor_..."). Each window
# pictured is checked for cut widgets (a
# child outside its parent, a field or button squeezed, a text wider than its
# widget, a tab bar without room): the run fails and names them. Builds what
# it needs first.
#   tools/screens.sh OUTDIR
#   MARLITH_PRESET=dev tools/screens.sh OUTDIR    another build preset
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: tools/screens.sh OUTDIR" >&2
  exit 2
fi
mkdir -p "$1"
out="$(cd "$1" && pwd)"
cd "$(dirname "$0")/.."
source tools/build-env.sh

PRESET="${MARLITH_PRESET:-ci}"
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" -j "${MARLITH_JOBS:-3}" --target editor_screens_x11_tests \
  app_program_desktop_tests

# A display of its own, stopped by its process id.
n=99
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done

# A fresh home: the test main gives the process its own HOME and XDG folders.
DISPLAY=":$n" QT_QPA_PLATFORM=xcb MARLITH_TEST_LABEL=x11 \
  MARLITH_SCREENS_DIR="$out" MARLITH_SCREENS_SIZE=1920x1080 \
  "build/$PRESET/tests/editor/x11/editor_screens_x11_tests" --gtest_filter='TScreenSetTest.WritesTheScreenSet'
mkdir -p "build/$PRESET/test-env/cache"
# The program starts once in a process: one run for the windows and
# dialogs, one for the command editors.
for test in EveryWindowAndDialogOpensWithinTheScreen EveryCommandEditorOpensWithinTheScreen; do
  DISPLAY=":$n" QT_QPA_PLATFORM=xcb MARLITH_TEST_LABEL=program MARLITH_SCREENS_DIR="$out" \
    XDG_CACHE_HOME="$PWD/build/$PRESET/test-env/cache" GST_REGISTRY="$PWD/build/$PRESET/test-env/gst-registry.bin" \
    "build/$PRESET/tests/app/app_program_desktop_tests" --gtest_filter="TProgramDesktopWindowsTest.$test"
done
echo "screens.sh: $(find "$out" -maxdepth 1 -name '*.png' | wc -l) pictures in $out"
