#!/usr/bin/env bash
# Builds everything with clang 16 and runs all of the project's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --clang
cmake --preset clang >/dev/null
cmake --build --preset clang
ctest --preset clang
