#!/usr/bin/env bash
# Runs the whole suite many times in a row and counts what any run left
# behind: failed runs, temporary directories and kiv processes. All three
# must be zero.
#   tools/soak.sh --linux [RUNS]   build/native/bin/handoff_integration, 50 runs by default
#   tools/soak.sh --wine [RUNS]    build/windows/bin/handoff_integration.exe under wine, 20 runs by default
# Every run gets a temporary directory of its own (TMPDIR, or TMP and TEMP
# under wine), so every entry left in it is that run's, and carries a marker
# variable in its environment, which the tool processes it starts inherit,
# so only this soak's processes are counted.
# On Linux three runs of every four are ended the ways a run ends in a
# terminal or a pipeline, at a random moment while its cases run: by
# `timeout` (SIGTERM to the suite, then to its group), by two SIGINTs a few
# milliseconds apart (a double Ctrl-C), and by a reader that goes away
# (`| head`). Each counts as failed unless it ends the way it must (status
# 124, 130 and 101), and must leave nothing behind all the same.
# Under wine it uses the build's own wine prefix, the one
# tools/test_windows.sh uses (tools/wine_prefix.sh), and a persistent
# wineserver of its own there, like that stage.
set -euo pipefail
cd "$(dirname "$0")/.."

platform=${1:-}
case $platform in
  --linux) runs=${2:-50} ;;
  --wine) runs=${2:-20} ;;
  *)
    echo "usage: tools/soak.sh --linux|--wine [RUNS]" >&2
    exit 2
    ;;
esac
# Every other run at 16 threads: more cases at once, and more case threads
# ending while others still run.
threads_of_run() { echo $(($1 % 2 == 0 ? 16 : 8)); }

soak_root=$(mktemp -d "${TMPDIR:-/tmp}/handoff_soak.XXXXXX")
marker="HANDOFF_SOAK=$(basename "$soak_root")"
wine_started=
cleanup() {
  [[ -n $wine_started ]] && stop_wineserver
  rm -rf "$soak_root"
}
trap cleanup EXIT

if [[ $platform == --linux ]]; then
  cmake --preset native >/dev/null
  cmake --build build/native --target handoff_integration kiv >/dev/null
  suite=build/native/bin/handoff_integration
else
  cmake --preset windows >/dev/null
  cmake --build build/windows --target handoff_integration kiv >/dev/null
  suite=build/windows/bin/handoff_integration.exe
  source tools/wine_prefix.sh
  wine_started=1
  start_wine_prefix
fi

# Wine shows Unix paths on drive Z: with backslashes.
windows_path() {
  echo "Z:${1//\//\\}"
}

# The pids of live kiv processes of this soak: those whose environment holds
# the marker, or whose command line names a copy in the soak's directory or
# the kiv beside the soaked suite. Wine does not pass the Windows environment on to the
# Unix side of a process, so under wine the command line is what tells; that
# kiv is run by nothing else while the soak runs (CI stages run one
# after another).
# Only bash builtins in the scan: it looks at every process of the machine.
soak_processes() {
  local dir pid command_line words
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    mapfile -d '' words 2>/dev/null <"$dir/cmdline" || continue
    command_line="${words[*]}"
    command_line=${command_line//\\//}
    [[ $command_line =~ kiv(\.exe)?( |$) ]] || continue
    if [[ $command_line == *"$soak_root"* || $command_line == *"$PWD/${suite%/*}/kiv"* ]] ||
      grep -qzx -- "$marker" "$dir/environ" 2>/dev/null; then
      echo "$pid"
    fi
  done
}

# A moment while the cases run: 0.1 to 0.9 seconds after the start.
random_moment() {
  echo "0.$((RANDOM % 9 + 1))"
}

# How run N ends on Linux: normal, timeout, two_sigints or head.
ending_of() {
  local endings=(normal timeout two_sigints head)
  echo "${endings[$(($1 % 4))]}"
}

# The status a run must end with, by how it ends.
expected_status_of() {
  case $1 in
    normal) echo 0 ;;
    timeout) echo 124 ;;
    two_sigints) echo 130 ;;
    head) echo 101 ;;
  esac
}

run_once() {
  local tmp=$1 log=$2 ending=$3
  if [[ $platform == --linux ]]; then
    local command=(env "$marker" TMPDIR="$tmp" "$suite" --test-threads "$threads")
    case $ending in
      normal) "${command[@]}" >"$log" 2>&1 ;;
      timeout) timeout "$(random_moment)" "${command[@]}" >"$log" 2>&1 ;;
      two_sigints)
        # A script's background job starts with SIGINT ignored; a terminal's
        # job does not.
        env --default-signal=INT "${command[@]}" >"$log" 2>&1 &
        local pid=$!
        sleep "$(random_moment)"
        kill -INT "$pid" 2>/dev/null || true
        sleep 0.00$((RANDOM % 10))
        kill -INT "$pid" 2>/dev/null || true
        wait "$pid"
        ;;
      head)
        "${command[@]}" 2>"$log" | head -n 3 >/dev/null
        return "${PIPESTATUS[0]}"
        ;;
    esac
  else
    # Wine takes TMP and TEMP from the prefix's registry, not from the Unix
    # environment, so they are set inside the Windows side.
    local tmp_windows
    tmp_windows=$(windows_path "$tmp")
    wine cmd /c "set TMP=$tmp_windows&& set TEMP=$tmp_windows&& set $marker&& $(windows_path "$PWD/$suite") --test-threads $threads" \
      </dev/null >"$log" 2>&1
  fi
}

failed_runs=0
leftover_dirs=0
leftover_processes=0
started=$SECONDS
for ((run = 1; run <= runs; run++)); do
  tmp=$soak_root/run-$run
  log=$soak_root/run-$run.log
  mkdir -p "$tmp"
  ending=normal
  [[ $platform == --linux ]] && ending=$(ending_of "$run")
  expected=$(expected_status_of "$ending")
  status=0
  threads=$(threads_of_run "$run")
  run_once "$tmp" "$log" "$ending" || status=$?

  # A run waits for its tools, so none should remain; allow a moment for
  # processes that are already exiting before counting.
  pids=$(soak_processes)
  for _ in 1 2 3 4; do
    [[ -z $pids ]] && break
    sleep 0.5
    pids=$(soak_processes)
  done
  dirs=$(find "$tmp" -mindepth 1 -maxdepth 1 | wc -l)

  note=
  if ((status != expected)); then
    failed_runs=$((failed_runs + 1))
    note+=" ended $ending with status $status, not $expected;"
  fi
  if ((dirs > 0)); then
    leftover_dirs=$((leftover_dirs + dirs))
    note+=" $dirs left in the temporary directory: $(ls "$tmp" | tr '\n' ' ');"
  fi
  if [[ -n $pids ]]; then
    count=$(wc -w <<<"$pids")
    leftover_processes=$((leftover_processes + count))
    note+=" $count kiv process(es) left:"
    for pid in $pids; do note+=" $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null))"; done
    # They are this soak's own: end them so the next run starts clean.
    kill -KILL $pids 2>/dev/null || true
  fi
  if [[ -n $note ]]; then
    echo "run $run/$runs:$note"
    ((status != expected)) && tail -30 "$log" | sed 's/^/    /'
  else
    echo "run $run/$runs ($ending, $threads threads): ok"
  fi
  rm -rf "$tmp"
done

platform_name=${platform#--}
echo
echo "soak ($platform_name): $runs runs in $((SECONDS - started))s, $failed_runs failed," \
  "$leftover_dirs temporary entries left, $leftover_processes kiv processes left"
((failed_runs == 0 && leftover_dirs == 0 && leftover_processes == 0))
