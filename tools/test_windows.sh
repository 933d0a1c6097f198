#!/usr/bin/env bash
# Cross-builds for Windows x86-64 with mingw-w64 and runs the tests under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --windows
export WINEDEBUG=-all
# One persistent wineserver for the whole run, started with its streams
# detached: a wineserver that a test happens to start inherits that test's
# output pipe and keeps it open long after the test ended. The first start
# also creates the wine prefix, which takes a while.
wineserver -k >/dev/null 2>&1 || true
# A fresh machine has no prefix yet, and the server must start inside one.
mkdir -p "${WINEPREFIX:-$HOME/.wine}"
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot --init </dev/null >/dev/null 2>&1 || true
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows
