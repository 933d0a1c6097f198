#!/usr/bin/env bash
# Builds everything and runs the suite against the freshly built kiv.
# Extra arguments go to the suite (filters and options, see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native
exec build/native/bin/handoff_integration "$@"
