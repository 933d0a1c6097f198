#!/usr/bin/env bash
# Builds the benchmarks and runs every one, printing each figure with its
# floor and ratio. Arguments go to bench/run_benchmarks.py (--quick for a
# short run, --only NAME for one benchmark, --markdown FILE for a table).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --bench
cmake --preset native >/dev/null
cmake --build --preset native --target benchmarks
exec python3 bench/run_benchmarks.py build/native/bin "$@"
