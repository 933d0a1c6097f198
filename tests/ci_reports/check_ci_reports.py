#!/usr/bin/env python3
"""Runs ci_suite the ways CI systems run a suite and reads what each one
reads back with its own kind of reader:

- GitHub Actions (GITHUB_ACTIONS=true): one ::error workflow command per
  failed case on standard error, at the failed check's line and column,
  whose message decodes whole; nothing without the variable, and standard
  output the same either way.
- The XML output file, read with junitparser: positions, timestamp,
  hostname, failure messages, captured output, skip reasons.
- Bazel: a file per failed case under TEST_UNDECLARED_OUTPUTS_DIR; fail
  fast through TESTBRIDGE_TEST_RUNNER_FAIL_FAST; the infrastructure
  failure file when the run cannot start.

The cases run in processes of their own, so that the crash is one result
among the others.

    check_ci_reports.py [--emulator PROGRAM] SUITE SUITE_SOURCE
"""

import datetime
import os
import re
import socket
import subprocess
import sys
import tempfile

import junitparser

failures = []


def check(condition, label, message):
    if not condition:
        failures.append(f"{label}: {message}")
    return condition


def run(command, arguments, extra, cwd=None):
    env = {key: value for key, value in os.environ.items()
           if key not in ("GITHUB_ACTIONS", "GITHUB_WORKSPACE", "XML_OUTPUT_FILE", "TEST_UNDECLARED_OUTPUTS_DIR",
                          "TESTBRIDGE_TEST_RUNNER_FAIL_FAST", "TEST_INFRASTRUCTURE_FAILURE_FILE")}
    env.update({"HARNESS_PROCESS_PER_CASE": "1", "HARNESS_TEST_THREADS": "1"})
    env.update(extra)
    done = subprocess.run(command + arguments, env=env, capture_output=True, timeout=300, cwd=cwd)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def failing_check_position(source):
    """The line and column (from 1) of the check marked in the suite."""
    with open(source, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            if line.rstrip().endswith("// failing check"):
                return number, line.index("HARNESS_REQUIRE") + 1
    raise SystemExit("the suite has no marked check")


def case_line(source, name):
    with open(source, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            if re.search(r"HARNESS_(IGNORED_)?CASE\(" + name + r"\b", line):
                return number
    raise SystemExit(f"the suite has no case {name}")


def decode_data(text):
    return text.replace("%0D", "\r").replace("%0A", "\n").replace("%25", "%")


def decode_property(text):
    return decode_data(text.replace("%3A", ":").replace("%2C", ","))


COMMAND = re.compile(r"^::(error|warning) (.*?)::(.*)$")


def workflow_commands(err):
    found = []
    for line in err.splitlines():
        matched = COMMAND.match(line)
        if matched:
            properties = dict(item.split("=", 1) for item in matched.group(2).split(","))
            found.append((matched.group(1), {key: decode_property(value) for key, value in properties.items()},
                          decode_data(matched.group(3))))
    return found


def check_github_annotations(command, source):
    label = "GitHub annotations"
    line, column = failing_check_position(source)
    status, plain_out, plain_err = run(command, ["b_fails_a_check"], {})
    check(status == 101, label, f"status {status} without the variable: {plain_err}")
    check("::" not in plain_err, label, f"workflow commands without GITHUB_ACTIONS: {plain_err}")
    status, out, err = run(command, ["b_fails_a_check"], {"GITHUB_ACTIONS": "true"})
    check(status == 101, label, f"status {status}")
    def timeless(text):
        # Only the run's time and the case thread's id differ between runs.
        text = re.sub(r"finished in \d+\.\d+s", "finished in Ts", text)
        return re.sub(r"' \(\d+\) panicked", "' (ID) panicked", text)
    check(timeless(out) == timeless(plain_out), label, f"standard output changed:\n{out}\nrather than\n{plain_out}")
    commands = workflow_commands(err)
    if not check(len(commands) == 1, label, f"not exactly one command: {err}"):
        return
    kind, properties, message = commands[0]
    check(kind == "error", label, kind)
    check(properties.get("file") == "tests/ci_reports/ci_suite.cpp", label, f"file {properties}")
    check(properties.get("line") == str(line) and properties.get("col") == str(column), label,
          f"position {properties}, the check is at {line}:{column}")
    check(properties.get("title") == "b_fails_a_check", label, f"title {properties}")
    check(message == "first line: 100% sure, %0A stays\nsecond, line: x\n  left: 2\n right: 3", label, f"message {message!r}")

    # A crash has no check: the annotation points at the case.
    status, out, err = run(command, ["d_crashes"], {"GITHUB_ACTIONS": "true"})
    commands = workflow_commands(err)
    if check(len(commands) == 1, label, f"crash: not exactly one command: {err}"):
        _, properties, message = commands[0]
        check(properties.get("line") == str(case_line(source, "d_crashes")), label, f"crash position {properties}")
        check("crashed" in message, label, f"crash message {message!r}")
    print(f"checked: {label}")


def check_xml_and_outputs(command, source):
    label = "XML output file"
    with tempfile.TemporaryDirectory() as parent:
        xml = os.path.join(parent, "test.xml")
        outputs = os.path.join(parent, "outputs")
        os.mkdir(outputs)
        status, out, err = run(command, [], {"XML_OUTPUT_FILE": xml, "TEST_UNDECLARED_OUTPUTS_DIR": outputs})
        check(status == 101, label, f"status {status}: {out} {err}")
        document = junitparser.JUnitXml.fromfile(xml)
        suites = list(document)
        if not check(len(suites) == 1, label, f"{len(suites)} suites"):
            return
        suite = suites[0]
        check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", suite.timestamp or "") is not None, label,
              f"timestamp {suite.timestamp!r}")
        # The machine's own name (wine may change its case), and the time the run started.
        check((suite.hostname or "").lower() == socket.gethostname().lower(), label,
              f"hostname {suite.hostname!r}, not {socket.gethostname()!r}")
        if suite.timestamp:
            started = datetime.datetime.strptime(suite.timestamp, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)
            age = datetime.datetime.now(datetime.timezone.utc) - started
            check(datetime.timedelta(minutes=-5) < age < datetime.timedelta(hours=1), label, f"timestamp {suite.timestamp}")
        cases = {case.name: case for case in suite}
        check(sorted(cases) == ["a_passes", "b_fails_a_check", "c_is_ignored", "d_crashes"], label, f"cases {sorted(cases)}")
        for name, case in cases.items():
            check(case._elem.get("file") == "tests/ci_reports/ci_suite.cpp", label, f"{name} file {case._elem.attrib}")
            check(case._elem.get("line") == str(case_line(source, name)), label, f"{name} line {case._elem.attrib}")
            check(case.classname == "integration", label, f"{name} classname {case.classname}")
        check(cases["a_passes"].is_passed, label, "a_passes did not pass")
        failed = cases["b_fails_a_check"].result
        check(len(failed) == 1 and isinstance(failed[0], junitparser.Failure) and
              failed[0].message == "first line: 100% sure, %0A stays\nsecond, line: x\n  left: 2\n right: 3", label,
              f"b_fails_a_check {[(type(r).__name__, r.message) for r in failed]}")
        check("written before the failure" in (cases["b_fails_a_check"].system_out or ""), label,
              "the failed case's output is not in its system-out")
        skipped = cases["c_is_ignored"].result
        check(len(skipped) == 1 and isinstance(skipped[0], junitparser.Skipped) and
              skipped[0].message == "waits for the network", label, f"skip {skipped}")
        crashed = cases["d_crashes"].result
        check(len(crashed) == 1 and "crashed" in (crashed[0].message or ""), label, f"crash {crashed}")
        check("about to write" in (cases["d_crashes"].system_out or ""), label, "the crash's output")
        print(f"checked: {label}")

        label = "undeclared outputs"
        names = sorted(os.listdir(outputs))
        check(names == ["b_fails_a_check.txt", "d_crashes.txt"], label, f"files {names}")
        for name, holds in (("b_fails_a_check.txt", ["first line: 100% sure", "written before the failure",
                                                     "--exact b_fails_a_check"]),
                            ("d_crashes.txt", ["the case crashed: ", "about to write",
                                               "HARNESS_PROCESS_PER_CASE=1 ", "--exact d_crashes"])):
            path = os.path.join(outputs, name)
            if not os.path.exists(path):
                continue
            with open(path, encoding="utf-8", errors="replace") as text:
                content = text.read()
            for part in holds:
                check(part in content, label, f"{name} lacks {part!r}:\n{content}")
        print(f"checked: {label}")


def check_fail_fast(command):
    label = "runner fail fast"
    status, out, err = run(command, [], {"TESTBRIDGE_TEST_RUNNER_FAIL_FAST": "1"})
    results = [line for line in out.splitlines() if line.startswith("test ") and " ... " in line]
    check(status == 101, label, f"status {status}")
    check(results[-1:] == ["test b_fails_a_check ... FAILED"] and not any("d_crashes" in r for r in results), label,
          f"ran on past the first failure: {results}")
    print(f"checked: {label}")


def check_infrastructure_failure(command):
    label = "infrastructure failure file"
    with tempfile.TemporaryDirectory() as parent:
        cannot_create = os.path.join(parent, "no", "such", "test.xml")
        for name, extra, part in (
                ("unwritable XML output file", {"XML_OUTPUT_FILE": cannot_create}, "test harness report files"),
                ("malformed variable", {"TEST_TOTAL_SHARDS": "two", "TEST_SHARD_INDEX": "0"},
                 "test harness configuration")):
            failure_file = os.path.join(parent, "infrastructure_failure")
            if os.path.exists(failure_file):
                os.remove(failure_file)
            status, out, err = run(command, [], dict(extra, TEST_INFRASTRUCTURE_FAILURE_FILE=failure_file))
            check(status == 101, label, f"{name}: status {status}")
            check(err.strip() != "", label, f"{name}: no error on standard error")
            if not check(os.path.exists(failure_file), label, f"{name}: no file"):
                continue
            with open(failure_file, encoding="utf-8") as text:
                lines = text.read().splitlines()
            check(len(lines) == 2 and lines[0] == part and lines[1] != "", label, f"{name}: {lines}")
        # A run that could start writes none, even when its cases fail.
        failure_file = os.path.join(parent, "not_for_failed_cases")
        run(command, [], {"TEST_INFRASTRUCTURE_FAILURE_FILE": failure_file})
        check(not os.path.exists(failure_file), label, "written for a run whose cases failed")
    print(f"checked: {label}")


def main():
    arguments = sys.argv[1:]
    command = []
    if arguments[0] == "--emulator":
        command, arguments = [arguments[1]], arguments[2:]
    suite, source = arguments
    command = command + [suite]
    check_github_annotations(command, source)
    check_xml_and_outputs(command, source)
    check_fail_fast(command)
    check_infrastructure_failure(command)
    for failure in failures:
        print(f"FAILED {failure}")
    sys.exit(1 if failures else 0)


main()
