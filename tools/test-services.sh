# Sourced by test.sh: the services some test labels need, started for the
# whole run and stopped by their process ids. Tests of windows with GL need
# an X display; audio integration tests need a clocked sound sink. Each is
# started only when tests with that need are built.
#
# The services come in slots (MARLITH_TEST_SLOTS, default half the cores
# this process may run on, 1 to 4): each slot has an X display, a PipeWire
# server with its null sink and a session bus of its own. A CTest resource
# resource file names the slots (resource "testslot"); tests that need the
# services take one slot each (cmake/Marlith.cmake), and tools/test-slot.sh
# gives a test its slot's services, so tests in different slots run side by
# side without seeing each other's windows or sound. The first slot's
# services are exported here too, for what runs outside a slot.

_marlith_xvfb_pids=()
_marlith_xvfb_pid_files=()
_marlith_pw_dirs=()
_marlith_pw_exported=""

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

# Starts an X display of its own (Xvfb) on the first free display number;
# its name goes into _marlith_display ("" when it did not start). Status 1
# (under CI) when it cannot start. With a pid file a display left there by
# an earlier run is ended first.
_marlith_start_xvfb() {
  local pid_file="${1:-}" pid
  _marlith_display=""
  [ -z "$pid_file" ] || _marlith_end_pid_file "$pid_file"
  if command -v Xvfb >/dev/null; then
    local n=99
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    pid=$!
    _marlith_xvfb_pids+=("$pid")
    _marlith_xvfb_pid_files+=("$pid_file")
    [ -z "$pid_file" ] || echo "$pid" >"$pid_file"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    if [ -e "/tmp/.X11-unix/X$n" ]; then
      _marlith_display=":$n"
    else
      _marlith_service_missing "Xvfb did not start: the window tests have no display" || return 1
    fi
  else
    _marlith_service_missing "Xvfb is not installed: the window tests have no display" || return 1
  fi
  return 0
}

# An X display of its own; DISPLAY is exported (see _marlith_start_xvfb).
start_xvfb() {
  _marlith_start_xvfb "$@" || return 1
  [ -z "$_marlith_display" ] || export DISPLAY="$_marlith_display"
  return 0
}

# Status 1 when a display ended before its stop: the window tests after
# that moment had none.
stop_xvfb() {
  local i status=0
  for i in "${!_marlith_xvfb_pids[@]}"; do
    if ! kill -0 "${_marlith_xvfb_pids[$i]}" 2>/dev/null; then
      echo "test-services: Xvfb (process ${_marlith_xvfb_pids[$i]}) ended during the run; the window tests after that had no display" >&2
      status=1
    fi
    kill "${_marlith_xvfb_pids[$i]}" 2>/dev/null || true
    wait "${_marlith_xvfb_pids[$i]}" 2>/dev/null || true
    [ -z "${_marlith_xvfb_pid_files[$i]}" ] || rm -f "${_marlith_xvfb_pid_files[$i]}"
  done
  _marlith_xvfb_pids=()
  _marlith_xvfb_pid_files=()
  return $status
}

# How many slots: MARLITH_TEST_SLOTS, or half the cores this process may run
# on, from 2 to 4 (1 on a single core). A program test spends most of its
# time waiting for the program's timers and frames, so two of them share two
# cores well; ctest's -j bounds how many tests run at once in any case.
_marlith_slot_count() {
  local n="${MARLITH_TEST_SLOTS:-}"
  if [ -n "$n" ]; then
    if ! [[ "$n" =~ ^[1-9][0-9]*$ ]]; then
      echo "test-services: MARLITH_TEST_SLOTS=$n is not a number of slots" >&2
      return 1
    fi
  else
    n=$(( $(nproc) / 2 ))
    [ "$n" -ge 2 ] || n=2
    [ "$(nproc)" -ge 2 ] || n=1
    [ "$n" -le 4 ] || n=4
  fi
  echo "$n"
}

# Ends the services an earlier run in this build tree left behind (one that
# never stopped them), in the slot folders and where a single set of
# services was kept before.
_marlith_end_left_services() {
  local root="$1" d
  _marlith_end_pid_file "$root/xvfb.pid"
  [ ! -d "$root/pipewire" ] || _marlith_end_pipewire_in "$root/pipewire"
  for d in "$root"/slots/*/; do
    [ -d "$d" ] || continue
    _marlith_end_pid_file "$d/xvfb.pid"
    [ ! -d "$d/pipewire" ] || _marlith_end_pipewire_in "$d/pipewire"
    rm -f "$d/env"
  done
  rm -f "$root/slots.json"
}

start_test_services() {
  local build_dir="$1" status=0 root slots k display
  # Every folder the tests' environment names (cmake/Marlith.cmake) exists
  # before a test runs: GStreamer downloads a network stream into the cache
  # folder and does not make it.
  mkdir -p "$build_dir/test-env/runtime" "$build_dir/test-env/cache"
  chmod 700 "$build_dir/test-env/runtime"
  root="$(cd "$build_dir/test-env" && pwd)" # the tests run in other folders
  slots="$(_marlith_slot_count)" || return 1
  _marlith_end_left_services "$root"
  local xvfb=0 pw=0
  if [ -f "$build_dir/needs-xvfb" ]; then
    if [ -n "${DISPLAY:-}" ]; then
      # The caller's display is the tests' display, as it is: one slot, so
      # that windows of two tests never share it.
      [ "$slots" -eq 1 ] || echo "test-services: DISPLAY is set ($DISPLAY): one test slot on it" >&2
      slots=1
    else
      xvfb=1
    fi
  fi
  if [ -f "$build_dir/needs-pipewire" ]; then
    if command -v pipewire >/dev/null && command -v wireplumber >/dev/null &&
       command -v dbus-run-session >/dev/null && command -v pw-cli >/dev/null; then
      pw=1
    else
      _marlith_service_missing "PipeWire, WirePlumber, pw-cli or dbus-run-session is not installed: the sound tests have no sink" ||
        status=1
    fi
  fi
  local caller_display="${DISPLAY:-}" caller_bus="${DBUS_SESSION_BUS_ADDRESS:-}"
  local spec_ids=""
  for ((k = 0; k < slots; k++)); do
    local dir="$root/slots/$k"
    mkdir -p "$dir"
    display="$caller_display"
    if [ "$xvfb" = 1 ]; then
      _marlith_start_xvfb "$dir/xvfb.pid" || status=1
      display="$_marlith_display"
    fi
    local pw_dir="" sink="" bus="$caller_bus"
    if [ "$pw" = 1 ]; then
      _marlith_start_pipewire "$dir/pipewire" || status=1
      pw_dir="$_marlith_pw_dir"
      sink="$_marlith_sink"
      # The session bus of the sound server is the tests' session bus too
      # (see _marlith_start_pipewire), unless the caller has one.
      [ -n "$bus" ] || bus="$_marlith_bus"
    fi
    printf 'DISPLAY=%s\nPIPEWIRE_RUNTIME_DIR=%s\nDBUS_SESSION_BUS_ADDRESS=%s\nMARLITH_PIPEWIRE_SINK=%s\n' \
      "$display" "$pw_dir" "$bus" "$sink" >"$dir/env"
    # The first slot's services are this shell's too.
    if [ "$k" = 0 ]; then
      [ -z "$display" ] || export DISPLAY="$display"
      if [ -n "$pw_dir" ]; then
        export PIPEWIRE_RUNTIME_DIR="$pw_dir"
        [ -z "$sink" ] || export MARLITH_PIPEWIRE_SINK=1
        if [ -z "$caller_bus" ] && [ -n "$bus" ]; then
          export DBUS_SESSION_BUS_ADDRESS="$bus"
          _marlith_pw_bus=1
        fi
        _marlith_pw_exported=1
      fi
    fi
    spec_ids+="${spec_ids:+, }{\"id\": \"$k\", \"slots\": 1}"
  done
  # The slots as CTest resources: test.sh passes the file to ctest.
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"testslot": [%s]}]}\n' "$spec_ids" >"$root/slots.json"
  export MARLITH_TEST_RESOURCE_SPEC="$root/slots.json"
  return $status
}

# PipeWire and WirePlumber in their own D-Bus session, their sockets and
# state in the build tree, with a null sink that the ALSA device "pipewire"
# plays into (clocked by PipeWire's timer driver). The tests reach it through
# PIPEWIRE_RUNTIME_DIR; their own XDG folders stay per process. Sets
# _marlith_pw_dir (the folder), _marlith_sink (1 when the sink exists) and
# _marlith_bus (the server's session bus); status 1 (under CI) when the
# server or its sink did not come up.
_marlith_start_pipewire() {
  mkdir -p "$1/state" "$1/config"
  local dir
  dir="$(cd "$1" && pwd)" # the tests run in other folders
  _marlith_pw_dir="$dir"
  _marlith_sink=""
  _marlith_bus=""
  _marlith_pw_dirs+=("$dir")
  chmod 700 "$dir"
  # One sound server per folder: one an earlier run left behind goes.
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
  if [ ! -e "$dir/pipewire-0" ]; then
    _marlith_service_missing "PipeWire did not start (see $dir/pipewire.log): the sound tests have no sink"
    return
  fi
  # The session manager links the tests' streams to the sink: a server
  # without it plays nothing the tests record. It is there once it is a
  # client of the server.
  # (The list is read whole before it is looked at: a pipe into a grep
  # that stops at its first match would end pw-cli early, which pipefail in
  # the caller takes for a failure.)
  local managed="" clients
  for _ in $(seq 150); do
    clients="$(PIPEWIRE_RUNTIME_DIR="$dir" XDG_RUNTIME_DIR="$dir" timeout 5 pw-cli ls Client 2>/dev/null)" ||
      clients=""
    case "$clients" in
      *'application.name = "WirePlumber"'*)
        managed=1
        break
        ;;
    esac
    sleep 0.1
  done
  if [ -z "$managed" ]; then
    _marlith_service_missing "WirePlumber did not connect to PipeWire (see $dir/wireplumber.log): the sound tests' streams are not linked"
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
  _marlith_sink=1
  # The session bus of the sound server is the tests' session bus too. A
  # process that finds none asks libdbus to start one: the PipeWire ALSA
  # plugin's real-time module does, whenever a test opens the sink, and
  # libdbus forks the program for it. Under the address sanitizer the forked
  # child of a program with many threads can wait for ever on the
  # sanitizer's allocator lock, and the program with it.
  [ ! -s "$dir/bus-address" ] || _marlith_bus="$(cat "$dir/bus-address")"
}

# One PipeWire server (see _marlith_start_pipewire) for this shell:
# PIPEWIRE_RUNTIME_DIR and, when the sink exists, MARLITH_PIPEWIRE_SINK are
# exported, and its session bus unless this shell has one.
start_pipewire() {
  local status=0
  _marlith_start_pipewire "$1" || status=1
  export PIPEWIRE_RUNTIME_DIR="$_marlith_pw_dir"
  [ -z "$_marlith_sink" ] || export MARLITH_PIPEWIRE_SINK=1
  if [ -n "$_marlith_sink" ] && [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -n "$_marlith_bus" ]; then
    export DBUS_SESSION_BUS_ADDRESS="$_marlith_bus"
    _marlith_pw_bus=1
  fi
  _marlith_pw_exported=1
  return $status
}

_marlith_end_pipewire_in() {
  local f
  for f in wireplumber pipewire session; do
    _marlith_end_pid_file "$1/$f.pid"
  done
}

stop_pipewire() {
  local dir f pid status=0
  for dir in "${_marlith_pw_dirs[@]}"; do
    # A sound server or session manager that ended before its stop took the
    # sound of the tests after that moment with it: said, with its log, and
    # status 1.
    for f in pipewire wireplumber; do
      pid="$(cat "$dir/$f.pid" 2>/dev/null || true)"
      if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
        echo "test-services: $f ended during the run; the sound tests after that had no sink (see $dir/$f.log)" >&2
        status=1
      fi
    done
    _marlith_end_pipewire_in "$dir"
  done
  _marlith_pw_dirs=()
  if [ -n "$_marlith_pw_exported" ]; then
    unset PIPEWIRE_RUNTIME_DIR MARLITH_PIPEWIRE_SINK
    _marlith_pw_exported=""
  fi
  if [ -n "${_marlith_pw_bus:-}" ]; then
    unset DBUS_SESSION_BUS_ADDRESS _marlith_pw_bus
  fi
  return $status
}

# Status 1 when a service ended during the run (see stop_pipewire, stop_xvfb).
stop_test_services() {
  local status=0
  stop_pipewire || status=1
  stop_xvfb || status=1
  return $status
}
