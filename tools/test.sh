#!/usr/bin/env bash
# Builds everything natively and runs all of the project's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native
