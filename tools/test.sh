#!/usr/bin/env bash
# Sets up what is missing, builds everything with the address and undefined-behaviour
# sanitizers, and runs every test. Screenshot tests start their own Xvfb; nothing else needs a
# display or a sound card.
set -euo pipefail
cd "$(dirname "$0")/.."
# Line tables are all a sanitizer report needs; full debug info made the tree several times larger.
tools/setup.sh --for test build-test -DSEPAR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
cmake --build build-test
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build-test --output-on-failure --timeout 600 -j "$(nproc)"
