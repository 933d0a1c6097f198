#!/usr/bin/env bash
# Builds and runs the handoff suite with Bazel, offline, in three shards, and
# checks what Bazel learns from the harness: each shard's JUnit file names
# exactly its cases, --test_filter narrows the run, a failing case fails its
# shard and is named (and with --test_runner_fail_fast stops it and leaves
# its file among the undeclared outputs), a case that ends the process is
# not taken for a pass.
# Bazel's output root stays under build/bazel; its server is shut down at
# the end.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --bazel

root=$PWD
output_root=$root/build/bazel/root
offline=$root/tools/bazel_offline
work=$(mktemp -d)
startup=(--output_user_root="$output_root")
# Bazel 4 would download these rule repositories; local stand-ins keep the
# build offline (a user with network needs none of them). No convenience
# symlinks in the checkout.
# Debian's /etc/bazel/bazelrc turns on --sandbox_debug, which writes the
# sandbox's own trace into every test log and keeps every sandbox on disk.
options=(--symlink_prefix=/ --jobs="${BAZEL_JOBS:-2}" --color=no --curses=no --nosandbox_debug
         --override_repository=rules_cc="$offline/rules_cc"
         --override_repository=rules_java="$offline/rules_java"
         --override_repository=rules_proto="$offline/rules_proto"
         --override_repository=remote_coverage_tools="$offline/remote_coverage_tools")
consumer=$work/consumer
cleanup() {
  bazel "${startup[@]}" shutdown >/dev/null 2>&1 || true
  if [[ -d $consumer ]]; then (cd "$consumer" && bazel "${startup[@]}" shutdown >/dev/null 2>&1) || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "test_bazel.sh: $*" >&2
  exit 1
}

# Runs bazel with the options above; its output goes to $work/bazel.log and
# its exit status is returned.
run_bazel() {
  local command=$1
  shift
  local status=0
  bazel "${startup[@]}" "$command" "${options[@]}" "$@" >"$work/bazel.log" 2>&1 || status=$?
  return "$status"
}

show_log() {
  tail -40 "$work/bazel.log" >&2
}

# The names of the testcase elements of a JUnit file, one per line, and the
# names of those among them that were skipped or failed.
xml_cases() {
  python3 - "$1" "${2:-all}" <<'PY'
import sys
import xml.etree.ElementTree as tree
which = sys.argv[2]
for case in tree.parse(sys.argv[1]).getroot().iter("testcase"):
    if which == "all" or case.find(which) is not None:
        print(case.get("name"))
PY
}

run_bazel build //tests:handoff_integration || { show_log; fail "the suite does not build"; }
bin=$(bazel "${startup[@]}" info "${options[@]}" bazel-bin 2>/dev/null)
testlogs=$(bazel "${startup[@]}" info "${options[@]}" bazel-testlogs 2>/dev/null)
suite_logs=$testlogs/tests/handoff_integration

# The cases in table order, from the suite's own listing.
"$bin/tests/handoff_integration" --list --include-ignored | sed -n 's/: test$//p' >"$work/all"
(($(wc -l <"$work/all") == 17)) || fail "the suite lists $(wc -l <"$work/all") cases, not 17"

# Every third case of `$1` (a list of names in table order), from position $2.
every_third_from() {
  awk -v start="$2" '(NR - 1) % 3 == start' "$1"
}

check_shards() {
  local expected_all=$1 label=$2
  : >"$work/seen"
  for index in 0 1 2; do
    local xml=$suite_logs/shard_$((index + 1))_of_3/test.xml
    [[ -f $xml ]] || fail "$label: shard $index left no test.xml"
    # Results come in the order the cases finish: compared as sets.
    xml_cases "$xml" | sort >"$work/shard"
    every_third_from "$expected_all" "$index" | sort >"$work/expected"
    diff -u "$work/expected" "$work/shard" >&2 || fail "$label: shard $index's XML does not name exactly its cases"
    cat "$work/shard" >>"$work/seen"
  done
  sort "$work/seen" >"$work/seen.sorted"
  sort "$expected_all" >"$work/all.sorted"
  diff -u "$work/all.sorted" "$work/seen.sorted" >&2 || fail "$label: the shards together do not run every case once"
}

# The whole suite in three shards.
run_bazel test //tests:handoff_integration || { show_log; fail "the sharded suite failed"; }
check_shards "$work/all" "whole suite"
skipped=$(for index in 1 2 3; do xml_cases "$suite_logs/shard_${index}_of_3/test.xml" skipped; done)
[[ $skipped == chain_root_still_uses_stdio_relay ]] || fail "expected the ignored case as the one skipped, got: $skipped"
echo "bazel: 3 shards ran the 17 cases, each exactly once, the ignored one as skipped"

# --test_filter reaches the harness as one more filter, and the shards split
# what it leaves.
run_bazel test //tests:handoff_integration --test_filter=trampoline || { show_log; fail "the filtered suite failed"; }
grep trampoline "$work/all" >"$work/trampoline"
(($(wc -l <"$work/trampoline") > 0)) || fail "no case name holds 'trampoline'"
check_shards "$work/trampoline" "--test_filter=trampoline"
echo "bazel: --test_filter=trampoline ran only the $(wc -l <"$work/trampoline") trampoline cases"

# A failing case fails its shard (the first of two: the failing case comes
# first in table order) and is named there; the other shard passes.
status=0
run_bazel test //tests/bazel:failing_suite || status=$?
((status == 3)) || { show_log; fail "a suite with a failing case: bazel exited with $status, not 3 (tests failed)"; }
failing_logs=$testlogs/tests/bazel/failing_suite
[[ $(xml_cases "$failing_logs/shard_1_of_2/test.xml" failure) == fails_on_purpose ]] ||
  fail "shard 1 of the failing suite does not name fails_on_purpose as failed"
[[ -z $(xml_cases "$failing_logs/shard_2_of_2/test.xml" failure) ]] || fail "shard 2 of the failing suite failed too"
grep -q "^FAIL: //tests/bazel:failing_suite (shard 1 of 2)" "$work/bazel.log" ||
  { show_log; fail "bazel does not report shard 1 of the failing suite as failed"; }
! grep -q "^FAIL: //tests/bazel:failing_suite (shard 2 of 2)" "$work/bazel.log" ||
  { show_log; fail "bazel reports shard 2 of the failing suite as failed"; }
echo "bazel: a failing case fails its shard, named in that shard's XML"

# With --test_runner_fail_fast the failing shard stops at its failure, and
# the failed case leaves its file among the test's undeclared outputs
# (zipped into outputs.zip, or kept as files with --nozip_undeclared_test_outputs).
status=0
run_bazel test //tests/bazel:failing_suite --test_runner_fail_fast --test_env=HARNESS_TEST_THREADS=1 || status=$?
((status == 3)) || { show_log; fail "the failing suite with --test_runner_fail_fast: bazel exited with $status, not 3"; }
outputs=$failing_logs/shard_1_of_2/test.outputs
python3 - "$outputs" <<'PY' || { ls -lR "$outputs" >&2 || true; fail "the failed case left no output file naming its failure"; }
import os
import sys
import zipfile
outputs = sys.argv[1]
zipped = os.path.join(outputs, "outputs.zip")
if os.path.exists(zipped):
    with zipfile.ZipFile(zipped) as archive:
        text = archive.read("fails_on_purpose.txt").decode("utf-8", "replace")
else:
    with open(os.path.join(outputs, "fails_on_purpose.txt"), encoding="utf-8", errors="replace") as source:
        text = source.read()
sys.exit(0 if "this case fails on purpose" in text and "--exact fails_on_purpose" in text else 1)
PY
# One thread, cases in name order: the failure comes first and nothing after it runs.
[[ -z $(xml_cases "$failing_logs/shard_1_of_2/test.xml" | grep -v '^fails_on_purpose$') ]] ||
  fail "with --test_runner_fail_fast shard 1 ran on past its failure"
echo "bazel: --test_runner_fail_fast stops at the failure, whose file is among the undeclared outputs"

# A case that ends the process with status 0 leaves the premature-exit file
# and an unfinished report behind: Bazel must fail the test, and the XML
# must not show the case as passed.
status=0
run_bazel test //tests/bazel:exiting_suite || status=$?
[[ -e $testlogs/tests/bazel/exiting_suite/test.exited_prematurely ]] ||
  fail "a case that calls exit(0) left no premature-exit file"
((status == 3)) || { show_log; fail "a case that calls exit(0): bazel exited with $status, not 3 (tests failed)"; }
exiting_xml=$testlogs/tests/bazel/exiting_suite/test.xml
if [[ -s $exiting_xml ]] && python3 -c 'import sys, xml.etree.ElementTree as t; t.parse(sys.argv[1])' "$exiting_xml" 2>/dev/null; then
  python3 - "$exiting_xml" <<'PY' || fail "the XML reports the case that called exit(0) as passed"
import sys
import xml.etree.ElementTree as tree
for case in tree.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("name") == "exits_with_success" and case.find("failure") is None and case.find("error") is None:
        sys.exit(1)
PY
fi
echo "bazel: a case that calls exit(0) fails the test and is not reported as passed"

# Everything but the targets meant to fail.
run_bazel test //... || { show_log; fail "bazel test //... failed"; }
echo "bazel: bazel test //... passed"

# Another workspace that depends on the harness, as harness/README.md shows
# it ("Depending on the harness from Bazel"), its suite in two shards.
mkdir -p "$consumer"
cat >"$consumer/WORKSPACE" <<EOF
local_repository(
    name = "handoff_integration",
    path = "$root",
)
EOF
cat >"$consumer/BUILD.bazel" <<'EOF'
cc_test(
    name = "my_tests",
    srcs = ["my_tests.cpp"],
    copts = ["-std=c++20"],
    shard_count = 2,
    deps = ["@handoff_integration//harness"],
)
EOF
cat >"$consumer/my_tests.cpp" <<'EOF'
#include "harness/case.hpp"
#include "harness/checks.hpp"
#include "harness/main.hpp"

int main(int argc, char** argv) {
    harness::test_main(argc, argv);  // exits with 101 when a case failed
    return 0;
}

HARNESS_CASE(adds_numbers) { HARNESS_REQUIRE_EQUAL(2 + 2, 4); }
EOF
status=0
(cd "$consumer" && bazel "${startup[@]}" test "${options[@]}" //:my_tests >"$work/bazel.log" 2>&1) || status=$?
((status == 0)) || { show_log; fail "a workspace depending on @handoff_integration//harness does not pass"; }
echo "bazel: a workspace depending on @handoff_integration//harness builds and passes"
