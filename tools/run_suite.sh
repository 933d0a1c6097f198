#!/usr/bin/env bash
# Builds the suite, the kiv it tests and the libraries they need (not the
# project's own tests), and runs the suite against that kiv. Extra arguments
# go to the suite (filters and options, see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target handoff_integration kiv
exec build/native/bin/handoff_integration "$@"
