# Sourced by test.sh: the services some test labels need, started once and
# stopped by their process ids. Tests of windows with GL need an X display;
# audio integration tests need a clocked sound sink. Each is started only
# when tests with that need are built.

_marlith_xvfb_pid=""
_marlith_xvfb_pid_file=""
_marlith_pw_dir=""

# A service that cannot start is reported with its reason. Under CI=true
# that fails the run (status 1): the tests that need it would only skip.
_marlith_service_missing() {
  echo "test-services: $1" >&2
  if [ "${CI:-}" = "true" ]; then
    return 1
  fi
  return 0
}

# Ends the process whose id a pid file holds, if it still runs, and removes
# the file. Services left by a shell that never stopped them (an interrupted
# run) would otherwise pile up and exhaust the user's inotify instances, and
# the sound server started next would come up without its session manager.
_marlith_end_pid_file() {
  local pid
  [ -f "$1" ] || return 0
  pid="$(cat "$1")"
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$1"
}

# An X display of its own (Xvfb) on the first free display number; DISPLAY
# is exported. Status 1 (under CI) when it cannot start. With a pid file
# (one per build tree) a display left there by an earlier run is ended first.
start_xvfb() {
  local pid_file="${1:-}"
  [ -z "$pid_file" ] || _marlith_end_pid_file "$pid_file"
  if command -v Xvfb >/dev/null; then
    local n=99
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    _marlith_xvfb_pid=$!
    _marlith_xvfb_pid_file="$pid_file"
    [ -z "$pid_file" ] || echo "$_marlith_xvfb_pid" >"$pid_file"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    if [ -e "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=":$n"
    else
      _marlith_service_missing "Xvfb did not start: the window tests have no display" || return 1
    fi
  else
    _marlith_service_missing "Xvfb is not installed: the window tests have no display" || return 1
  fi
  return 0
}

stop_xvfb() {
  if [ -n "$_marlith_xvfb_pid" ]; then
    kill "$_marlith_xvfb_pid" 2>/dev/null || true
    wait "$_marlith_xvfb_pid" 2>/dev/null || true
    _marlith_xvfb_pid=""
    [ -z "$_marlith_xvfb_pid_file" ] || rm -f "$_marlith_xvfb_pid_file"
    _marlith_xvfb_pid_file=""
  fi
}

start_test_services() {
  local build_dir="$1" status=0
  # Every folder the tests' environment names (cmake/Marlith.cmake) exists
  # before a test runs: GStreamer downloads a network stream into the cache
  # folder and does not make it.
  mkdir -p "$build_dir/test-env/runtime" "$build_dir/test-env/cache"
  chmod 700 "$build_dir/test-env/runtime"
  if [ -z "${DISPLAY:-}" ] && [ -f "$build_dir/needs-xvfb" ]; then
    start_xvfb "$build_dir/test-env/xvfb.pid" || status=1
  fi
  if [ -f "$build_dir/needs-pipewire" ]; then
    if command -v pipewire >/dev/null && command -v wireplumber >/dev/null &&
       command -v dbus-run-session >/dev/null && command -v pw-cli >/dev/null; then
      start_pipewire "$build_dir/test-env/pipewire" || status=1
    else
      _marlith_service_missing "PipeWire, WirePlumber, pw-cli or dbus-run-session is not installed: the sound tests have no sink" ||
        status=1
    fi
  fi
  return $status
}

# PipeWire and WirePlumber in their own D-Bus session, their sockets and
# state in the build tree, with a null sink that the ALSA device "pipewire"
# plays into (clocked by PipeWire's timer driver). The tests reach it through
# PIPEWIRE_RUNTIME_DIR; their own XDG folders stay per process.
start_pipewire() {
  mkdir -p "$1/state" "$1/config"
  local dir
  dir="$(cd "$1" && pwd)" # the tests run in other folders
  _marlith_pw_dir="$dir"
  chmod 700 "$dir"
  # One sound server per build tree: one an earlier run left behind goes.
  _marlith_end_pipewire_in "$dir"
  rm -f "$dir"/*.pid "$dir"/pipewire-0 "$dir"/pipewire-0.lock "$dir"/bus-address
  # WirePlumber 0.4 suspends a node that stayed idle for 5 s with a timer it
  # does not cancel when the node goes away: a sink or stream removed within
  # those 5 s (a test's own sink destroyed, a stream removed or its program
  # killed) has the timer fire on the removed node, and WirePlumber dies of
  # a segmentation fault; every sound test after it finds no stream linked.
  # The tests' null sinks need no suspending: the script is not loaded.
  mkdir -p "$dir/config/wireplumber/main.lua.d"
  printf '%s\n' '-- Written by tools/test-services.sh: idle nodes are not suspended.' \
    'components["suspend-node.lua"] = nil' >"$dir/config/wireplumber/main.lua.d/99-test-services.lua"
  (
    export XDG_RUNTIME_DIR="$dir" PIPEWIRE_RUNTIME_DIR="$dir" XDG_STATE_HOME="$dir/state" XDG_CONFIG_HOME="$dir/config"
    dbus-run-session -- sh -c '
      printf "%s" "$DBUS_SESSION_BUS_ADDRESS" >"$XDG_RUNTIME_DIR/bus-address"
      pipewire >"$XDG_RUNTIME_DIR/pipewire.log" 2>&1 & echo $! >"$XDG_RUNTIME_DIR/pipewire.pid"
      for i in $(seq 50); do [ -e "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.1; done
      wireplumber >"$XDG_RUNTIME_DIR/wireplumber.log" 2>&1 & echo $! >"$XDG_RUNTIME_DIR/wireplumber.pid"
      wait' >"$dir/session.log" 2>&1 &
    echo $! >"$dir/session.pid"
  )
  for _ in $(seq 50); do [ -e "$dir/pipewire-0" ] && break; sleep 0.1; done
  export PIPEWIRE_RUNTIME_DIR="$dir"
  if [ ! -e "$dir/pipewire-0" ]; then
    _marlith_service_missing "PipeWire did not start (see $dir/pipewire.log): the sound tests have no sink"
    return
  fi
  local out
  if ! out="$(PIPEWIRE_RUNTIME_DIR="$dir" XDG_RUNTIME_DIR="$dir" pw-cli create-node adapter \
    '{ factory.name=support.null-audio-sink node.name=marlith-null-sink media.class=Audio/Sink object.linger=true audio.position=[FL FR] }' 2>&1)" ||
     printf '%s' "$out" | grep -qi "error"; then
    _marlith_service_missing "the PipeWire null sink was not created: ${out:-no answer}"
    return
  fi
  # Only a sink that exists is announced to the tests.
  export MARLITH_PIPEWIRE_SINK=1
  # The session bus of the sound server is the tests' session bus too. A
  # process that finds none asks libdbus to start one: the PipeWire ALSA
  # plugin's real-time module does, whenever a test opens the sink, and
  # libdbus forks the program for it. Under the address sanitizer the forked
  # child of a program with many threads can wait for ever on the
  # sanitizer's allocator lock, and the program with it.
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -s "$dir/bus-address" ]; then
    DBUS_SESSION_BUS_ADDRESS="$(cat "$dir/bus-address")"
    export DBUS_SESSION_BUS_ADDRESS
    _marlith_pw_bus=1
  fi
}

_marlith_end_pipewire_in() {
  local f
  for f in wireplumber pipewire session; do
    _marlith_end_pid_file "$1/$f.pid"
  done
}

stop_pipewire() {
  local dir="$_marlith_pw_dir"
  [ -n "$dir" ] || return 0
  # A sound server or session manager that ended before its stop took the
  # sound of the tests after that moment with it: said, with its log.
  local f pid
  for f in pipewire wireplumber; do
    pid="$(cat "$dir/$f.pid" 2>/dev/null || true)"
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      echo "test-services: $f ended during the run; the sound tests after that had no sink (see $dir/$f.log)" >&2
    fi
  done
  _marlith_end_pipewire_in "$dir"
  unset PIPEWIRE_RUNTIME_DIR MARLITH_PIPEWIRE_SINK
  if [ -n "${_marlith_pw_bus:-}" ]; then
    unset DBUS_SESSION_BUS_ADDRESS _marlith_pw_bus
  fi
  _marlith_pw_dir=""
}

stop_test_services() {
  stop_pipewire
  stop_xvfb
}
