#!/usr/bin/env bash
# Sets up what is missing for playing, builds the game and every program the README runs (the
# server, the bot and the tools), and plays.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --for play build
cmake --build build --target separ separ-server separ-bot separ-check-content separ-text-render separ-render-demo
exec build/game/app/separ "$@"
