#!/usr/bin/env bash
# Installs the Debian packages the project needs and configures the build.
# Safe to run again: apt skips what is already there, CMake reuses its cache.
#
# Usage: tools/setup.sh [--for play|test] [build-dir] [extra cmake args...]
#        tools/setup.sh [--for play|test] --packages     (lists the packages, one a line)
#
#   play  what building and running the game, the server, the bot and the tools needs. A build
#         folder it configures first has no tests and no benchmarks; one that has them keeps them.
#   test  (the default) that, and everything the tests and benchmarks build with and run: a
#         test that finds a program missing skips, and a skip on a freshly set-up machine would
#         hide a fault.
set -euo pipefail
cd "$(dirname "$0")/.."

purpose=test
if [ "${1:-}" = --for ]; then
  purpose=${2:-}
  shift 2 || shift $#
fi
case "$purpose" in
  play | test) ;;
  *) echo "setup: --for wants play or test, not \"$purpose\"" >&2; exit 2 ;;
esac

play_packages=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libsqlite3-dev libssl-dev libcurl4-openssl-dev libpq-dev libcpp-httplib-dev
  libsdl2-dev libsdl2-mixer-dev libepoxy-dev libstb-dev libglm-dev
  libfreetype-dev libharfbuzz-dev libfribidi-dev fonts-noto-core fonts-dejavu-core
  librecast-dev libicu-dev
  libgl1-mesa-dri libegl-mesa0 ca-certificates
)
# Beside the test libraries, the programs the tests run: a virtual display for the windowed
# ones, OCR and ImageMagick for the screenshots, a PostgreSQL server for the storage tests,
# curl and openssl for the HTTP ones, Python for the content and sound checks; and what the
# benchmarks, the fuzzers and the tools' scripts use (wrk, sqlite3, clang, git); the locale sources
# from which a test builds a comma-decimal locale.
test_packages=(
  "${play_packages[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth mesa-utils
  tesseract-ocr tesseract-ocr-fas imagemagick
  postgresql curl openssl python3
  wrk sqlite3 clang git locales
)
if [ "$purpose" = play ]; then packages=("${play_packages[@]}"); else packages=("${test_packages[@]}"); fi

if [ "${1:-}" = --packages ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup: missing packages and no sudo to install them: as root run" \
        "'apt-get update && apt-get install -y --no-install-recommends ${missing[*]}'," \
        "or run $0 as root" >&2
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build_dir=${1:-build}
shift || true
cmake_args=()
if [ "$purpose" = play ] && [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake_args=(-DSEPAR_TESTS=OFF -DSEPAR_BENCHMARKS=OFF)
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_args[@]}" "$@"
