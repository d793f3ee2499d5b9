#!/bin/sh
# test-slot.sh <slots folder> <command...>
# Runs a test's command with the services of the test service slot that
# ctest gave it (CTEST_RESOURCE_GROUP_0_TESTSLOT, "id:K,slots:1"): the
# slot's X display, PipeWire server, null sink and session bus, as
# tools/test-services.sh wrote them into <slots folder>/K/env. Without a
# slot (ctest run without the resource file, or the listing of a test
# executable's tests) the command runs with the environment as it is; the
# tests then share the services of the shell and take turns on them, one
# at a time, as a run with one slot would.
slots="$1"
shift
group="${CTEST_RESOURCE_GROUP_0_TESTSLOT:-}"
if [ -n "$group" ]; then
  id="${group#id:}"
  id="${id%%,*}"
  env_file="$slots/$id/env"
  if [ -z "$id" ] || [ ! -r "$env_file" ]; then
    echo "test-slot: slot \"$id\" (from \"$group\") has no services: $env_file is missing" >&2
    exit 1
  fi
  # One NAME=value a line; an empty value leaves the variable unset there.
  while IFS='=' read -r name value; do
    case "$name" in
      DISPLAY | PIPEWIRE_RUNTIME_DIR | DBUS_SESSION_BUS_ADDRESS | MARLITH_PIPEWIRE_SINK) ;;
      *) continue ;;
    esac
    if [ -n "$value" ]; then
      export "$name=$value"
    else
      unset "$name"
    fi
  done <"$env_file"
elif [ -z "${CTEST_RESOURCE_GROUP_COUNT:-}" ] && command -v flock >/dev/null; then
  case " $* " in
    *" --gtest_list_tests "*) ;;
    *)
      # The lock stays held through the command's own process (the same
      # one ctest started, so its time-out still ends the test).
      mkdir -p "$slots"
      exec 9>>"$slots/unslotted.lock"
      flock 9
      ;;
  esac
fi
exec "$@"
