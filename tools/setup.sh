#!/usr/bin/env bash
# Installs every Debian package the project needs and configures the build.
# Safe to run again: apt skips what is already there, CMake reuses its cache.
# Usage: tools/setup.sh [build-dir] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libsqlite3-dev libssl-dev libcurl4-openssl-dev libpq-dev libcpp-httplib-dev
  libsdl2-dev libsdl2-mixer-dev libepoxy-dev libstb-dev libglm-dev
  libfreetype-dev libharfbuzz-dev libfribidi-dev fonts-noto-core fonts-dejavu-core
  librecast-dev libicu-dev
  xvfb xauth mesa-utils libgl1-mesa-dri libegl-mesa0
  tesseract-ocr tesseract-ocr-fas imagemagick wrk sqlite3 clang
  postgresql openssl ca-certificates
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
