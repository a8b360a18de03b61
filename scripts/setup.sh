#!/usr/bin/env bash
# Installs the Debian packages that building and testing Cradle needs (only the missing ones),
# then configures the build folder. Safe to run again at any time.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # toolchain
  g++ cmake ninja-build pkg-config clang libclang-rt-14-dev
  # libraries
  libsdl2-dev libbullet-dev libglm-dev nlohmann-json3-dev libsqlite3-dev libcurl4-openssl-dev
  libstb-dev fonts-dejavu-core libimgui-dev libcpp-httplib-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the fuzz seeds script (scripts/fuzz-seeds.py)
  python3
  # drawing without a display (offscreen screenshots in tests, a window under Xvfb)
  libgl1-mesa-dri libegl1 libegl-mesa0 libgles2 xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
echo "setup: configured $BUILD_DIR"
