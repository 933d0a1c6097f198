#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target, two at a time (one
# per core), then prints the executions of each target from libFuzzer's
# final statistics and the time it ran.
#   tools/fuzz.sh                     all targets, each for a bounded time
#   tools/fuzz.sh lossy_utf8 ...      only these
#   tools/fuzz.sh --long [TARGET...]  each target to at least FUZZ_LONG_RUNS
#                                     executions (default 1000000), however
#                                     long that takes
# Bounded runs: FUZZ_SECONDS (default 120) bounds each target's run,
# FUZZ_RUNS (default 2000000) its executions, whichever comes first.
# FUZZ_JOBS (default 2) is how many run at once.
# New inputs go to a scratch copy of the checked-in seeds, so the seeds stay
# small. A target that breaks its property leaves the input in
# build/fuzz/artifacts/ and makes the script fail; so does a --long run that
# ends short of its count.
set -euo pipefail
cd "$(dirname "$0")/.."
long=0
if [[ ${1:-} == --long ]]; then
  long=1
  shift
fi
tools/setup.sh --fuzz
if ((long)); then
  # No time bound: libFuzzer stops at the count.
  seconds=0
  runs=${FUZZ_LONG_RUNS:-1000000}
else
  seconds=${FUZZ_SECONDS:-120}
  runs=${FUZZ_RUNS:-2000000}
fi
jobs=${FUZZ_JOBS:-2}

targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(harness_command_line manifest_reader listener_record path_equality lossy_utf8 windows_quoting
           case_result_record rerun_reader rerun_round_trip)
fi

for target in "${targets[@]}"; do
  if [[ ! -d fuzz/corpus/$target ]]; then
    echo "no fuzz target $target (each has its seeds in fuzz/corpus/<target>)" >&2
    exit 2
  fi
done

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# Scratch space on a memory file system where there is one: libFuzzer
# writes every new corpus entry there.
scratch_parent=/dev/shm
[[ -d $scratch_parent && -w $scratch_parent ]] || scratch_parent=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$scratch_parent/handoff_fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"

dictionary_for() {
  case $1 in
    manifest_reader | listener_record) echo fuzz/dictionaries/json.dict ;;
    *) [[ -f fuzz/dictionaries/$1.dict ]] && echo "fuzz/dictionaries/$1.dict" ;;
  esac
  return 0
}

run_target() {
  local target=$1 dictionary
  dictionary=$(dictionary_for "$target")
  mkdir -p "$scratch/$target/corpus"
  cp fuzz/corpus/"$target"/* "$scratch/$target/corpus/"
  local started=$SECONDS
  build/fuzz/bin/fuzz_"$target" \
    ${dictionary:+-dict="$dictionary"} -max_total_time="$seconds" -runs="$runs" -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$scratch/$target/corpus" \
    >"$scratch/$target.log" 2>&1
  local status=$?
  echo $((SECONDS - started)) >"$scratch/$target.seconds"
  return "$status"
}

declare -A status
running=0
for target in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  if ((long)); then
    echo "fuzzing $target ($runs runs)"
  else
    echo "fuzzing $target (up to ${seconds}s / $runs runs)"
  fi
  (run_target "$target" && echo 0 >"$scratch/$target.status" || echo $? >"$scratch/$target.status") &
  running=$((running + 1))
done
wait

failed=0
printf '\n%-22s %12s %10s %8s %s\n' target executions exec/s seconds result
for target in "${targets[@]}"; do
  log=$scratch/$target.log
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/.*DONE .*exec\/s: \([0-9]*\).*/\1/p' "$log" | tail -1)
  result=ok
  if [[ $(cat "$scratch/$target.status") != 0 ]]; then
    result=FAILED
    failed=1
  elif ((long)) && ((${executions:-0} < runs)); then
    result="SHORT of $runs"
    failed=1
  fi
  printf '%-22s %12s %10s %8s %s\n' "$target" "${executions:-?}" "${rate:-?}" \
    "$(cat "$scratch/$target.seconds" 2>/dev/null || echo '?')" "$result"
done
for target in "${targets[@]}"; do
  [[ $(cat "$scratch/$target.status") == 0 ]] && continue
  echo
  echo "--- $target: end of libFuzzer's log ---"
  tail -40 "$scratch/$target.log"
done
if ((failed)); then
  echo
  echo "reproducers: $(ls "$artifacts" | sed 's/^/build\/fuzz\/artifacts\//' | tr '\n' ' ')"
  echo "replay one with: build/fuzz/bin/fuzz_TARGET build/fuzz/artifacts/FILE"
fi
exit "$failed"
