#!/usr/bin/env python3
"""Runs a suite in the JSON and JUnit formats under several command lines and
checks the reports with real consumers: every JSON line parses, every JUnit
document is well-formed (xmllint) and reads with junitparser, and the counts
of both agree with the summary line of the pretty format of the same
selection.

    check_machine_reports.py [--emulator PROGRAM] SUITE

Exits 77 (skipped) when junitparser or xmllint is missing.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    from junitparser import JUnitXml
except ImportError:
    print("python3-junitparser is not installed")
    sys.exit(77)
if shutil.which("xmllint") is None:
    print("xmllint is not installed")
    sys.exit(77)

LOG_WARNING = "warning: `--logfile` is deprecated"
SUMMARY = re.compile(
    r"test result: (ok|FAILED)\. (\d+) passed; (\d+) failed; (\d+) ignored; (\d+) measured; (\d+) filtered out")

# Selections, each with its environment: all outcomes, output shown, times,
# failed for time, benchmarks alone, nothing selected, a lone ignored case,
# a log file, several threads.
SCENARIOS = [
    ("everything", {}, ["--test-threads", "1"]),
    ("show output", {}, ["--test-threads", "1", "--show-output"]),
    ("report time", {}, ["--test-threads", "1", "--report-time"]),
    ("failed for time", {"HARNESS_TEST_TIME_INTEGRATION": "0,0"}, ["--test-threads", "1", "--ensure-time"]),
    ("benchmarks only", {}, ["--bench"]),
    ("nothing selected", {}, ["nothing_matches"]),
    ("lone ignored", {}, ["--exact", "ignored_with_reason"]),
    ("log file", {}, ["--logfile", "LOG"]),
    ("several threads", {}, ["--test-threads", "4"]),
]

failures = []


def check(condition, scenario, what):
    if not condition:
        failures.append(f"{scenario}: {what}")


def run(command, environment, arguments, log_path):
    env = dict(os.environ)
    for name in list(env):
        if name.startswith("HARNESS_"):
            del env[name]
    env.update(environment, HARNESS_UNSTABLE="1", WINEDEBUG="-all")
    arguments = [log_path if a == "LOG" else a for a in arguments]
    done = subprocess.run(command + ["-Z", "unstable-options"] + arguments, env=env, capture_output=True,
                          timeout=300)
    return done.returncode, done.stdout.decode("utf-8")


def without_warning(text, arguments):
    if "--logfile" in arguments:
        assert text.startswith(LOG_WARNING), text[:80]
        return text[len(LOG_WARNING):]
    return text


def summary_of(command, environment, arguments, log_path):
    status, text = run(command, environment, arguments, log_path)
    found = SUMMARY.findall(text)
    assert len(found) == 1, text
    verdict, *numbers = found[0]
    passed, failed, ignored, measured, filtered = map(int, numbers)
    return status, dict(passed=passed, failed=failed, ignored=ignored, measured=measured, filtered_out=filtered)


def check_json(name, command, environment, arguments, log_path, expected):
    status, text = run(command, environment, arguments + ["--format", "json"], log_path)
    text = without_warning(text, arguments)
    check(text.endswith("\n"), name, "JSON stream does not end with a line end")
    events = []
    for line in text.splitlines():
        try:
            events.append(json.loads(line))
        except json.JSONDecodeError as error:
            failures.append(f"{name}: JSON line does not parse ({error}): {line}")
            return
    check(events[0]["type"] == "suite" and events[0]["event"] == "started", name, f"first event {events[0]}")
    results = [e for e in events if e["type"] == "test" and e["event"] not in ("started", "timeout")]
    starts = [e for e in events if e["type"] == "test" and e["event"] == "started"]
    last = events[-1]
    counted = {kind: sum(1 for e in results if e["event"] == word)
               for kind, word in (("passed", "ok"), ("failed", "failed"), ("ignored", "ignored"))}
    check(len(starts) == len(results) == events[0]["test_count"], name, "starts, results and test_count differ")
    # A measured benchmark reports "ok" like a passed case.
    check(counted["passed"] == expected["passed"] + expected["measured"], name,
          f"JSON ok results {counted['passed']} != summary passed + measured")
    for kind in ("failed", "ignored"):
        check(counted[kind] == expected[kind], name, f"JSON {kind} results {counted[kind]} != summary {expected[kind]}")
        check(last[kind] == expected[kind], name, f"JSON run finish {kind} {last[kind]} != summary {expected[kind]}")
    for kind in ("measured", "filtered_out"):
        check(last[kind] == expected[kind], name, f"JSON run finish {kind} {last[kind]} != summary {expected[kind]}")
    check(last["event"] == ("ok" if expected["failed"] == 0 else "failed"), name, "JSON verdict")
    check(isinstance(last["exec_time"], (int, float)), name, "JSON suite time is not a number")
    return status


def check_junit(name, command, environment, arguments, log_path, expected, scratch):
    status, text = run(command, environment, arguments + ["--format", "junit"], log_path)
    text = without_warning(text, arguments)
    check(text.count("\n") == 1 and text.endswith("\n"), name, "JUnit document is not one line")
    document = os.path.join(scratch, "junit.xml")
    with open(document, "w", encoding="utf-8") as out:
        out.write(text)
    lint = subprocess.run(["xmllint", "--noout", document], capture_output=True, text=True)
    check(lint.returncode == 0, name, f"xmllint: {lint.stderr.strip()}")
    suites = list(JUnitXml.fromfile(document))
    check(len(suites) == 1, name, "not exactly one testsuite")
    suite = suites[0]
    cases = list(suite)
    failed_cases = [c for c in cases if c.result]
    check(suite.failures == expected["failed"], name, f"failures={suite.failures} != summary {expected['failed']}")
    check(suite.skipped == expected["ignored"], name, f"skipped={suite.skipped} != summary {expected['ignored']}")
    ran = expected["passed"] + expected["failed"] + expected["measured"]
    check(suite.tests == ran + expected["ignored"], name, f"tests={suite.tests} != {ran + expected['ignored']}")
    check(len(cases) == ran, name, f"{len(cases)} testcase elements for {ran} cases run")
    check(len(failed_cases) == expected["failed"], name, f"{len(failed_cases)} cases with a failure")
    check(all(c.classname == "integration" for c in cases), name, "class other than integration")
    return status


def check_listing(command, scratch):
    _, pretty = run(command, {}, ["--list"], None)
    tests, benchmarks = map(int, re.search(r"(\d+) tests?, (\d+) benchmarks?", pretty).groups())
    _, text = run(command, {}, ["--list", "--format", "json"], None)
    events = [json.loads(line) for line in text.splitlines()]
    discovered = [e for e in events if e["event"] == "discovered"]
    check(events[0] == {"type": "suite", "event": "discovery"}, "listing", "first event")
    check(events[-1]["tests"] == tests and events[-1]["benchmarks"] == benchmarks, "listing", "counts differ")
    check(events[-1]["total"] == len(discovered) == tests + benchmarks, "listing", "total differs")
    check(events[-1]["ignored"] == sum(1 for e in discovered if e["ignore"]), "listing", "ignored count")


def main():
    arguments = sys.argv[1:]
    command = []
    if arguments[:1] == ["--emulator"]:
        command.append(arguments[1])
        arguments = arguments[2:]
    command.append(arguments[0])

    with tempfile.TemporaryDirectory() as scratch:
        log_path = os.path.join(scratch, "run.log")
        for name, environment, args in SCENARIOS:
            status, expected = summary_of(command, environment, args, log_path)
            json_status = check_json(name, command, environment, args, log_path, expected)
            junit_status = check_junit(name, command, environment, args, log_path, expected, scratch)
            check(status == json_status == junit_status, name, f"exit statuses {status}, {json_status}, {junit_status}")
            if "--logfile" in args:
                with open(log_path, encoding="utf-8") as log:
                    lines = log.read().splitlines()
                results = expected["passed"] + expected["failed"] + expected["ignored"] + expected["measured"]
                check(len(lines) == results, name, f"{len(lines)} log lines for {results} results")
            print(f"checked: {name}")
        check_listing(command, scratch)
        print("checked: listing")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
