#!/usr/bin/env bash
# Cross-builds for Windows x86-64 with mingw-w64 and runs the tests under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --windows
# The build's own wine prefix, checked (and made when needed), and one
# persistent wineserver for the whole run.
source tools/wine_prefix.sh
trap stop_wineserver EXIT
start_wine_prefix
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows

# The suite again under wine's heap checker, at 16 threads: a use of freed
# memory or a corrupted heap block, in the suite or in a kiv it starts,
# shows as a heap warning or error, and fails the stage even when every
# case passed.
heap_runs=${HEAP_CHECK_RUNS:-3}
heap_log=$(mktemp)
trap 'rm -f "$heap_log"; stop_wineserver' EXIT
for ((run = 1; run <= heap_runs; run++)); do
  status=0
  WINEDEBUG=warn+heap wine build/windows/bin/handoff_integration.exe --test-threads 16 \
    </dev/null >"$heap_log" 2>&1 || status=$?
  reports=$(grep -cE '(^|:)(err|warn):heap:' "$heap_log" || true)
  echo "heap-checked suite run $run/$heap_runs: exit status $status, $reports heap report(s)"
  if ((status != 0 || reports != 0)); then
    grep -E '(^|:)(err|warn):heap:' "$heap_log" | head -20 || true
    tail -30 "$heap_log"
    exit 1
  fi
done
