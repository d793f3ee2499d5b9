# Sourced by run.sh and test.sh: the compiler cache lives outside the checkout
# and is shared by every clone of the project on this machine.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/marlith2-ccache}"
export CCACHE_BASEDIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_NOHASHDIR=1
# A header changed while a compilation reads it (a checkout or merge during a
# build) must not be trusted: the cache would keep an object compiled from
# the old text under the new text's hash.
export CCACHE_SLOPPINESS="pch_defines,time_macros"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
mkdir -p "$CCACHE_DIR"
