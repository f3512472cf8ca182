#!/usr/bin/env bash
# Sets up what is missing, builds the game and plays it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh build
cmake --build build --target separ separ-server
exec build/game/app/separ "$@"
