#!/bin/sh
# Runs a command in a mount namespace of its own (made without root through
# an unprivileged user namespace) with a small tmpfs on Folder: the nearly
# full file system the show soak saves onto. The command finds the folder in
# MARLITH_SOAK_FS.
#   tools/soak-namespace.sh <folder> <size, e.g. 2m> <command> [arguments...]
set -eu
dir="$1"
size="$2"
shift 2
mkdir -p "$dir"
export MARLITH_SOAK_FS="$dir"
exec unshare --map-root-user --mount sh -c '
  dir="$1"; size="$2"; shift 2
  mount -t tmpfs -o "size=$size" soakfs "$dir" || { echo "soak-namespace: no tmpfs on $dir" >&2; exit 1; }
  exec "$@"' soak-namespace "$dir" "$size" "$@"
