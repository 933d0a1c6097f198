#!/usr/bin/env bash
# Builds everything with ThreadSanitizer (GCC), then with AddressSanitizer
# and UBSan (clang 16: this is also the stage that builds and tests the whole
# project with clang), and runs the tests: the platform layer, the harness
# (unit tests and approval runs, whose demo suites run cases on several
# threads), kiv and the suite itself. The fault-tool rows are left out: they
# repeat the suite's runs against deliberately broken tools and prove nothing
# more here.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --clang
export TSAN_OPTIONS="halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for preset in tsan clang-asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -E '^tool/'
done
