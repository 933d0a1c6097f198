#!/usr/bin/env bash
# Cross-builds for Windows x86-64 with mingw-w64 and runs the tests under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --windows
export WINEDEBUG=-all
# The first start creates the wine prefix; do it once, before tests run in
# parallel and time themselves.
wineboot --init >/dev/null 2>&1 || true
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows
