#!/usr/bin/env python3
"""Runs retry_suite in one mode (in-process, or each case in a process of
its own) and checks retries, reruns of what failed and repeats as a user
sees them: exit status, the pretty and terse console, the JSON stream
(every line parses) and both JUnit documents (the console's and the XML
output file), read with real parsers.

    check_retries.py [--emulator PROGRAM] --mode in_process|process_per_case SUITE
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

failures = []


def check(condition, label, what):
    if not condition:
        failures.append(f"{label}: {what}")


class Suite:
    def __init__(self, command, mode):
        self.command = command
        self.mode = mode

    def run(self, arguments, env_extra=None, xml_file=None):
        """Status, stdout, stderr, and the XML output file's text (or None).
        Every run starts with fresh counters."""
        with tempfile.TemporaryDirectory() as counters:
            env = {k: v for k, v in os.environ.items() if not k.startswith("HARNESS_")}
            env["RETRY_COUNTER_DIR"] = counters
            env["HARNESS_UNSTABLE"] = "1"
            if self.mode == "process_per_case":
                env["HARNESS_PROCESS_PER_CASE"] = "1"
            if xml_file:
                env["XML_OUTPUT_FILE"] = xml_file
            env.update(env_extra or {})
            done = subprocess.run(self.command + ["-Z", "unstable-options"] + arguments, env=env,
                                  capture_output=True, timeout=300)
        xml_text = None
        if xml_file and os.path.exists(xml_file):
            with open(xml_file, encoding="utf-8") as source:
                xml_text = source.read()
        return (done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace"),
                xml_text)


def json_events(text, label):
    events = []
    for line in text.splitlines():
        try:
            events.append(json.loads(line))
        except ValueError:
            check(False, label, f"a line that is not JSON: {line!r}")
    return events


def test_cases(document, label):
    try:
        return ElementTree.fromstring(document).iter("testcase")
    except ElementTree.ParseError as error:
        check(False, label, f"JUnit does not parse ({error}): {document!r}")
        return []


def in_every_format(suite, label, arguments, env_extra, expected_status, pretty, terse, json_check, junit_check):
    """Runs in each console format and checks each; the XML output file of
    the JSON run is checked as JUnit too."""
    with tempfile.TemporaryDirectory() as scratch:
        xml_file = os.path.join(scratch, "out.xml")
        for fmt, checker in (("pretty", pretty), ("terse", terse), ("json", json_check), ("junit", junit_check)):
            status, out, err, document = suite.run(["--format", fmt] + arguments, env_extra,
                                                    xml_file if fmt == "json" else None)
            where = f"{label} ({fmt})"
            check(status == expected_status, where, f"status {status}, not {expected_status}: {out}{err}")
            checker(out, where)
            if fmt == "json":
                check(document is not None, where, "no XML output file")
                if document is not None:
                    junit_check(document, where + " XML output file")


def check_flaky(suite):
    name = "fails_the_first_time"
    attempt_var = "1" if suite.mode == "process_per_case" else "unset"

    def pretty(out, label):
        check(f"test {name} ... ok (flaky: passed on attempt 2)\n" in out, label, out)
        check(re.search(rf"\nflaky:\n    {name}\n        attempt 1: first run fails\n        reproduce with: .*"
                        rf"--exact {name}\n", out), label, f"no flaky block: {out}")
        check("test result: ok. 1 passed; 0 failed;" in out, label, out)

    def terse(out, label):
        check(f"{name} --- ok (flaky: passed on attempt 2)\n" in out, label, out)
        check(f"\nflaky:\n    {name}\n        attempt 1: first run fails\n" in out, label, out)

    def json_check(out, label):
        events = [e for e in json_events(out, label) if e.get("name") == name and e["event"] != "started"]
        check([e["event"] for e in events] == ["attempt_failed", "ok"], label, f"events: {events}")
        if len(events) == 2:
            check(events[0]["attempt"] == 1 and events[0]["message"] == "first run fails", label, events[0])
            check(f"HARNESS_ATTEMPT={attempt_var}" in events[0].get("stdout", ""), label, events[0])
            check(events[1].get("flaky") is True and events[1].get("attempts") == 2, label, events[1])

    def junit_check(document, label):
        cases = list(test_cases(document, label))
        check(len(cases) == 1, label, f"{len(cases)} test cases")
        for case in cases:
            flaky = case.findall("flakyFailure")
            check(case.get("name") == name and len(flaky) == 1 and case.find("failure") is None, label, document)
            if flaky:
                check(flaky[0].get("message") == "first run fails", label, document)
                check("run 1 of" in flaky[0].findtext("system-out", ""), label, document)

    in_every_format(suite, "flaky", ["--exact", name], {"HARNESS_RETRIES": "2"}, 0, pretty, terse, json_check,
                    junit_check)
    # On GitHub Actions a flaky case is a warning, never an error.
    status, _, err, _ = suite.run(["--exact", name], {"HARNESS_RETRIES": "2", "GITHUB_ACTIONS": "true"}, None)
    commands = [line for line in err.splitlines() if line.startswith("::")]
    check(status == 0 and len(commands) == 1 and commands[0].startswith("::warning file=")
          and commands[0].endswith("::flaky: passed on attempt 2 after failing with: first run fails"),
          "flaky on GitHub Actions", err)


def check_attempt_named_by_its_first_failure(suite):
    label = "attempt named by its first failure"
    status, out, err, _ = suite.run(["--exact", "fails_twice_the_first_time"], {"HARNESS_RETRIES": "1"})
    check(status == 0 and "\n        attempt 1: first of two failures\n" in out, label, f"status {status}: {out}{err}")


def check_always_failing(suite):
    name = "always_fails"

    def pretty(out, label):
        check(f"test {name} ... FAILED (3 attempts)\n" in out, label, out)
        check("note: failed all 3 attempts\nnote: reproduce with: " in out, label, out)
        check("\nflaky:" not in out, label, out)

    def terse(out, label):
        check(f"{name} --- FAILED (3 attempts)\n" in out, label, out)

    def json_check(out, label):
        events = [e for e in json_events(out, label) if e.get("name") == name and e["event"] != "started"]
        check([(e["event"], e.get("attempt")) for e in events] ==
              [("attempt_failed", 1), ("attempt_failed", 2), ("failed", None)], label, f"events: {events}")
        if events:
            check(f"--exact {name}" in events[-1].get("reproduce", ""), label, events[-1])
        # Each attempt's own process is told which attempt it is.
        if suite.mode == "process_per_case" and len(events) == 3:
            for number, event in enumerate(events, start=1):
                check(f"run {number} of {name}, HARNESS_ATTEMPT={number}" in event.get("stdout", ""), label, event)

    def junit_check(document, label):
        cases = list(test_cases(document, label))
        check(len(cases) == 1, label, f"{len(cases)} test cases")
        for case in cases:
            children = [child.tag for child in case]
            check(children[:3] == ["failure", "rerunFailure", "rerunFailure"], label, document)
            check(all(r.get("message") == "never passes" for r in case.findall("rerunFailure")), label, document)

    in_every_format(suite, "always failing", ["--exact", name], {"HARNESS_RETRIES": "2"}, 101, pretty, terse,
                    json_check, junit_check)


def check_crash_retried(suite):
    """A crash in a process of its own is retried like any failure; in-process
    it ends the run, and the report says it was not retried."""
    label = "crash"
    status, out, err, _ = suite.run(["--exact", "crashes_the_first_time"], {"HARNESS_RETRIES": "1"})
    if suite.mode == "process_per_case":
        check(status == 0, label, f"status {status}: {out}{err}")
        check("test crashes_the_first_time ... ok (flaky: passed on attempt 2)" in out, label, out)
        # On Windows abort ends a process with status 3.
        check(re.search(r"attempt 1: the case (crashed: |ended the process: its process exited with status 3)", out),
              label, out)
    else:
        check(status == 101, label, f"status {status}: {out}{err}")
        check("note: it ended the run, so it could not be retried" in out, label, out)


def check_reruns(suite):
    """From a JSON stream and from JUnit documents of a run with two
    failures, exactly those two run again."""
    failed = {"always_fails", "fails_as_well"}
    with tempfile.TemporaryDirectory() as scratch:
        xml_file = os.path.join(scratch, "first.xml")
        earlier = ["--exact", "always_fails", "fails_as_well", "passes"]
        status, stream, _, document = suite.run(["--format", "json"] + earlier, None, xml_file)
        check(status == 101, "rerun: first run", stream)
        _, console_junit, _, _ = suite.run(["--format", "junit"] + earlier)
        # A case the suite no longer has is warned about and skipped.
        stream += '{ "type": "test", "name": "since_removed", "event": "failed" }\n'
        sources = {"json": stream, "junit": document or "", "console junit": console_junit}
        # What PowerShell 5's `>` makes of either: UTF-16 with its mark.
        sources.update({f"{kind} as UTF-16": sources[kind] for kind in ("json", "junit")})
        for kind, text in sources.items():
            label = f"rerun from {kind}"
            path = os.path.join(scratch, "earlier." + kind.replace(" ", "_"))
            with open(path, "w", encoding="utf-16" if "UTF-16" in kind else "utf-8", newline="") as target:
                target.write(text.replace("\n", "\r\n") if "UTF-16" in kind else text)
            status, out, err, _ = suite.run(["--format", "json"], {"HARNESS_RERUN_FAILED": path})
            started = {e["name"] for e in json_events(out, label) if e.get("event") == "started" and "name" in e}
            check(status == 101 and started == failed, label, f"status {status}, ran {started}: {err}")
            if kind.startswith("json"):
                check("warning: failed test `since_removed` is no longer in this suite; skipped" in err, label, err)
        # Narrowed further by the command line's filters.
        status, out, _, _ = suite.run(["--exact", "fails_as_well"], {"HARNESS_RERUN_FAILED": path})
        check("running 1 test\n" in out and "test fails_as_well ..." in out, "rerun with a filter", out)

        status, out, err, _ = suite.run(["--exact", "passes"], None, os.path.join(scratch, "none.xml"))
        status, out, err, _ = suite.run([], {"HARNESS_RERUN_FAILED": os.path.join(scratch, "none.xml")})
        check(status == 0 and "running 0 tests" in out and "nothing to rerun" in err, "rerun of no failures",
              f"{status}: {out}{err}")

        bad = [("malformed JSON", '{ "type": "suite", "event": "started" }\n{ "type": "test", "na\n',
                r"malformed\.json: 2:1: not a JSON event"),
               ("malformed JUnit", '<testsuites><testsuite>\n  <testcase name="x"></testsuite>',
                r"malformed\.junit: 2:24: end tag does not match <testcase>"),
               ("missing", None, r"missing\.json: not found: "),
               # Far deeper than the reader's limit: refused, where a reader
               # without one runs out of stack.
               ("deep JUnit", "<a>" * 100000, r"deep\.junit: 1:769: elements nested deeper than 256 levels")]
        for label, text, message in bad:
            path = os.path.join(scratch, label.split()[0] + (".junit" if "JUnit" in label else ".json"))
            if text is not None:
                with open(path, "w", encoding="utf-8") as target:
                    target.write(text)
            status, out, err, _ = suite.run([], {"HARNESS_RERUN_FAILED": path})
            # One error line about the file, not a fault of the harness's own.
            check(status == 101 and re.search(r"(^|\n)error: cannot read the failed tests of [^\n]*" + message, err)
                  and "panicked" not in err and "running" not in out, label, f"status {status}: {out}{err}")


def check_until_fail(suite):
    label = "until-fail"
    name = "fails_the_seventh_time"
    status, out, err, _ = suite.run(["--shuffle-seed", "40", "--exact", name], {"HARNESS_REPEAT": "until-fail:20"})
    check(status == 101, label, f"status {status}: {out}{err}")
    rounds = re.findall(rf"test {name} \.\.\. (\w+) \(round (\d+)\)", out)
    check(rounds == [("ok", str(n)) for n in range(1, 7)] + [("FAILED", "7")], label, out)
    check("note: failed in round 7 (shuffle seed: 46)\n" in out, label, out)
    check(re.search(rf"reproduce with: .*--exact {name} -Z unstable-options --shuffle-seed 46\n", out), label, out)
    check("test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 6 filtered out; 7 rounds;" in out, label,
          out)

    status, out, err, _ = suite.run(["--exact", "passes"], {"HARNESS_REPEAT": "3"})
    check(status == 0 and "test result: ok. 1 passed; 0 failed;" in out and "; 3 rounds;" in out, "repeat 3", out)


def check_malformed_variables(suite):
    # The message quotes the value whole, as the user set it.
    whole = "should be a whole number up to 1000000000."
    rounds = "should be a positive number up to 1000000000, or until-fail:NUMBER."
    for variable, value, says in (("HARNESS_RETRIES", "two", whole), ("HARNESS_RETRIES", "-1", whole),
                                  ("HARNESS_RETRIES", "1000000001", whole), ("HARNESS_REPEAT", "0", rounds),
                                  ("HARNESS_REPEAT", "until-fail:", rounds), ("HARNESS_REPEAT", "until-fail:x", rounds),
                                  ("HARNESS_REPEAT", "until-fail:99999999999", rounds),
                                  ("HARNESS_RERUN_FAILED", "", "should name a report file.")):
        status, out, err, _ = suite.run([], {variable: value})
        shown = f"{variable} is `{value}`, {says}\n" if value else f"{variable} is empty, {says}\n"
        check(status == 101 and shown in err and "running" not in out, f"{variable}={value!r}",
              f"status {status}: {err}")
    # The largest count taken is the one the message names.
    status, out, err, _ = suite.run(["--exact", "passes"], {"HARNESS_RETRIES": "1000000000"})
    check(status == 0 and "test result: ok. 1 passed;" in out, "retries 1000000000", f"status {status}: {err}")


def main():
    arguments = sys.argv[1:]
    command = []
    if arguments[:1] == ["--emulator"]:
        command.append(arguments[1])
        arguments = arguments[2:]
    suite = Suite(command + [arguments[2]], arguments[1])
    check_flaky(suite)
    check_attempt_named_by_its_first_failure(suite)
    check_always_failing(suite)
    check_crash_retried(suite)
    check_reruns(suite)
    check_until_fail(suite)
    if suite.mode == "in_process":
        check_malformed_variables(suite)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
