#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Idempotent: when all packages are present it does nothing (no apt-get update).
set -euo pipefail

PACKAGES=(
  build-essential pkg-config cmake ninja-build ccache lld
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6opengl6-dev
  qt6-websockets-dev qt6-httpserver-dev qt6-serialport-dev qt6-image-formats-plugins qt6-svg-dev
  libgl-dev libegl-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0 mesa-utils libx11-dev libxcb1-dev
  xvfb xauth x11-utils imagemagick fonts-dejavu-core libxcb-xtest0-dev
  glslang-tools glslang-dev spirv-cross libspirv-cross-c-shared-dev spirv-tools
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-alsa gstreamer1.0-x gstreamer1.0-plugins-base-apps
  libasound2-dev alsa-utils pipewire pipewire-bin pipewire-alsa wireplumber dbus-daemon
  libsoundtouch-dev libsamplerate0-dev
  libjpeg-dev zlib1g-dev libpng-dev libtiff-dev libassimp-dev libglm-dev libfreetype-dev
  libfontconfig-dev libglu1-mesa-dev
  socat sox ffmpeg libgtest-dev libgmock-dev libbenchmark-dev googletest
  rapidjson-dev libsimdjson-dev
  chromium-headless-shell
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${#missing[@]} package(s): ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Another apt or dpkg run (an unattended upgrade, a second build) may hold
# the package locks: wait for them, bounded, instead of failing at once.
LOCK_WAIT="${APT_LOCK_WAIT:-600}"
apt_get() {
  local locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
  local waited=0
  while command -v fuser >/dev/null && $SUDO fuser "${locks[@]}" >/dev/null 2>&1; do
    if [ "$waited" -ge "$LOCK_WAIT" ]; then
      echo "install-deps: another apt/dpkg process still holds the package lock after ${LOCK_WAIT} s; giving up" >&2
      return 1
    fi
    if [ "$waited" -eq 0 ]; then
      echo "install-deps: another apt/dpkg process holds the package lock; waiting up to ${LOCK_WAIT} s..." >&2
    fi
    sleep 5
    waited=$((waited + 5))
  done
  # apt waits for the lock itself as well (without fuser, or when another run
  # takes it in between).
  $SUDO apt-get -o DPkg::Lock::Timeout="$LOCK_WAIT" "$@"
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
