# Sourced by test.sh: the services some test labels need, started once and
# stopped by their process ids. Tests of windows with GL need an X display;
# audio integration tests need a clocked sound sink. Each is started only
# when tests with that need are built.

_marlith_xvfb_pid=""

start_test_services() {
  local build_dir="$1"
  mkdir -p "$build_dir/test-env/runtime"
  chmod 700 "$build_dir/test-env/runtime"
  if [ -z "${DISPLAY:-}" ] && [ -f "$build_dir/needs-xvfb" ]; then
    local n=99
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    _marlith_xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  fi
}

stop_test_services() {
  if [ -n "$_marlith_xvfb_pid" ]; then
    kill "$_marlith_xvfb_pid" 2>/dev/null || true
    wait "$_marlith_xvfb_pid" 2>/dev/null || true
    _marlith_xvfb_pid=""
  fi
}
