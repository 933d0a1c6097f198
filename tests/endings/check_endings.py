#!/usr/bin/env python3
"""Runs ending_suite with one misbehaving case selected next to cases that
pass or are still running, in the pretty, JSON and JUnit formats, and checks
what a user sees: the case named with its reason, the running cases cut
short, every JSON line parsing and the stream ending with its final event,
a JUnit document that parses, exit status 101, and no temporary directory
left behind. Last, a run interrupted by SIGTERM names its running case as
cut short (POSIX only).

    check_endings.py [--emulator PROGRAM] SUITE
"""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

# (case, reason in the message, extra environment, companions: cases that
# run next to it; the ones that are still running when it ends are cut
# short, the quick one may finish first or be cut short).
ENDINGS = [
    ("segfaults", "the case crashed: SIGSEGV (segmentation fault) at address 0x10", {}, ["waits_long"]),
    ("aborts", "the case crashed: SIGABRT (aborted)", {}, ["waits_long"]),
    ("terminates", "the case crashed: SIGABRT (aborted)", {}, ["waits_long"]),
    ("overflows_the_stack", "the case crashed: SIGSEGV (segmentation fault) at address 0x", {}, ["waits_long"]),
    ("exits_with_0", "the case ended the process: exit(0)", {}, ["waits_long"]),
    ("exits_with_3", "the case ended the process: exit(3)", {}, ["waits_long"]),
    ("quick_exits", "the case ended the process: quick_exit()", {}, ["waits_long"]),
    ("hangs", "the case ran past its hard time limit of 1.000s (ran ", {"HARNESS_CASE_TIMEOUT": "1"}, []),
]
# Where Windows says it its own way (its C runtime tells exit handlers no
# status).
WINDOWS_REASONS = {
    "segfaults": "the case crashed: EXCEPTION_ACCESS_VIOLATION (0xc0000005) at address 0x10",
    "overflows_the_stack": "the case crashed: EXCEPTION_STACK_OVERFLOW (0xc00000fd)",
    "exits_with_0": "the case ended the process: exit()",
    "exits_with_3": "the case ended the process: exit()",
}
# What the case itself wrote before it went wrong, kept in its report.
OUTPUT = {
    "segfaults": "about to write to an unmapped address",
    "aborts": "about to abort",
    "terminates": "terminate called after an uncaught exception of type std::runtime_error: nobody catches this",
    "overflows_the_stack": "about to overflow the stack",
    "exits_with_0": "about to exit",
    "exits_with_3": "about to exit",
    "quick_exits": "about to quick_exit",
}
QUICK = "passes_quickly"
CUT_SHORT_MESSAGE = "cut short: the run ended while this case was running"

failures = []


def check(condition, row, what):
    if not condition:
        failures.append(f"{row}: {what}")
    return condition


def skipped_rows(emulated):
    """Rows a platform does not have, each with why. The sanitizers built
    here (GCC's AddressSanitizer, UBSan, ThreadSanitizer) let a program's own
    SIGSEGV handler take the signal, so no row is skipped for them."""
    skips = {}
    if emulated:
        skips["quick_exits"] = "the Windows C runtime used here has no quick_exit"
    return skips


# Set by main(): whether the suite runs under an emulator (wine).
emulated = False


def environment_for(scratch, extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("HARNESS_")}
    env.update(extra, HARNESS_UNSTABLE="1", WINEDEBUG="-all")
    # Wine keeps files of its own in TMPDIR; the suite is told where to make
    # its directories as a Windows path.
    env["ENDING_SUITE_TMP"] = "Z:" + scratch.replace("/", "\\") if emulated else scratch
    return env


def run(command, arguments, env):
    done = subprocess.run(command + ["-Z", "unstable-options"] + arguments, env=env, capture_output=True,
                          timeout=300)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def left_behind(scratch):
    return [name for name in os.listdir(scratch)]


def check_pretty(row, case, reason, companions, text):
    check(f"test {case} ... FAILED" in text, row, f"no failed line for {case}:\n{text}")
    check("note: " + reason in text, row, f"no note with the reason:\n{text}")
    if case in OUTPUT:
        check(f"---- {case} stdout ----" in text and OUTPUT[case] in text, row, f"captured output missing:\n{text}")
    for other in companions:
        check(f"test {other} ... FAILED (cut short)" in text, row, f"{other} not cut short:\n{text}")
    check("\ntest result: FAILED. " in text and text.endswith("\n\n"), row, f"no summary:\n{text}")


def check_json(row, case, reason, companions, text):
    events = []
    for line in text.splitlines():
        try:
            events.append(json.loads(line))
        except json.JSONDecodeError as error:
            failures.append(f"{row}: JSON line does not parse ({error}): {line}")
            return
    if not check(events and events[-1]["type"] == "suite" and events[-1]["event"] == "failed", row,
                 f"JSON does not end with its final event: {events[-1:]}"):
        return
    results = {e["name"]: e for e in events if e["type"] == "test" and e["event"] not in ("started", "timeout")}
    starts = [e["name"] for e in events if e["type"] == "test" and e["event"] == "started"]
    check(sorted(starts) == sorted(results), row, f"started {starts}, results {sorted(results)}")
    ended = results.get(case, {})
    check(ended.get("event") == "failed" and reason in ended.get("message", ""), row, f"JSON result {ended}")
    if case in OUTPUT:
        check(OUTPUT[case] in ended.get("stdout", ""), row, f"JSON result has not the output: {ended}")
    for other in companions:
        cut = results.get(other, {})
        check(cut.get("event") == "failed" and cut.get("reason") == "cut short", row, f"JSON {other}: {cut}")
    check(results.get(QUICK, {}).get("event") in ("ok", "failed"), row, f"JSON {QUICK}: {results.get(QUICK)}")
    check(events[-1]["failed"] == len(results) - events[-1]["passed"], row, f"JSON counts {events[-1]}")


def check_junit(row, case, reason, companions, text):
    try:
        root = ElementTree.fromstring(text.encode("utf-8"))
    except ElementTree.ParseError as error:
        failures.append(f"{row}: JUnit does not parse ({error}): {text[:200]}")
        return
    suite = root.find("testsuite")
    cases = {c.get("name"): c for c in suite.iter("testcase")}
    failure = cases.get(case)
    failure = failure.find("failure") if failure is not None else None
    check(failure is not None and reason in failure.get("message", ""), row, f"JUnit {case}: {text}")
    for other in companions:
        element = cases.get(other)
        check(element is not None and element.find("error") is not None and
              element.find("error").get("message") == CUT_SHORT_MESSAGE, row, f"JUnit {other} not cut short: {text}")
    with_error = sum(1 for c in cases.values() if c.find("error") is not None)
    check(int(suite.get("errors")) == with_error, row, f"JUnit errors={suite.get('errors')}, {with_error} elements")


def check_endings(command, skips, emulated):
    for case, reason, extra, companions in ENDINGS:
        if emulated:
            reason = WINDOWS_REASONS.get(case, reason)
        if case in skips:
            print(f"skipped: {case}: {skips[case]}")
            continue
        selection = ["--exact", case, QUICK] + companions
        threads = ["--test-threads", str(len(selection) - 1)]  # all at once
        for format_name, checker in (("pretty", check_pretty), ("json", check_json), ("junit", check_junit)):
            row = f"{case} ({format_name})"
            with tempfile.TemporaryDirectory() as scratch:
                status, text, errors = run(command, selection + threads + ["--format", format_name],
                                           environment_for(scratch, extra))
                check(status == 101, row, f"exit status {status}, stderr: {errors}")
                # The process ends without exit handlers, so a sanitizer's
                # report would not change the status: look for it.
                check("Sanitizer" not in errors and "runtime error" not in errors, row, f"stderr: {errors}")
                checker(row, case, reason, companions, text)
                check(not left_behind(scratch), row, f"left behind: {left_behind(scratch)}")
        print(f"checked: {case}")


def check_interrupt(command):
    """SIGTERM while a case runs: the case is cut short in every format."""
    expected = {
        "pretty": lambda text: "test waits_long ... FAILED (cut short)" in text,
        "json": lambda text: json.loads(text.splitlines()[-1]) == {
            "type": "test", "name": "waits_long", "event": "failed", "message": CUT_SHORT_MESSAGE,
            "reason": "cut short"},
        "junit": lambda text: ElementTree.fromstring(text.encode("utf-8")).find(
            "testsuite/testcase/error") is not None,
    }
    for format_name, holds in expected.items():
        row = f"SIGTERM ({format_name})"
        with tempfile.TemporaryDirectory() as scratch:
            process = subprocess.Popen(
                command + ["-Z", "unstable-options", "--exact", "waits_long", "--format", format_name],
                env=environment_for(scratch, {}), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            # The case is under way once its temporary directory exists.
            give_up = time.monotonic() + 60
            while not left_behind(scratch) and time.monotonic() < give_up and process.poll() is None:
                time.sleep(0.01)
            process.send_signal(signal.SIGTERM)
            out, err = process.communicate(timeout=120)
            text = out.decode("utf-8", "replace")
            check(process.returncode == -signal.SIGTERM, row, f"status {process.returncode}: {err.decode()}")
            try:
                check(holds(text), row, f"not reported as cut short:\n{text}")
            except (ValueError, ElementTree.ParseError, IndexError) as error:
                failures.append(f"{row}: report does not parse ({error}):\n{text}")
            check(not left_behind(scratch), row, f"left behind: {left_behind(scratch)}")
    print("checked: SIGTERM")


def main():
    arguments = sys.argv[1:]
    command = []
    if arguments[:1] == ["--emulator"]:
        command.append(arguments[1])
        arguments = arguments[2:]
    global emulated
    emulated = bool(command)
    command.append(arguments[0])
    check_endings(command, skipped_rows(emulated), emulated)
    if not emulated:
        check_interrupt(command)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
