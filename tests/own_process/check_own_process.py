#!/usr/bin/env python3
"""Runs own_process_suite with each case in a process of its own and checks
that every way a case ends is that case's failure, named with its reason,
while the run goes on: in the console report, in a JSON stream whose every
line parses and which ends with its final event, and in a well-formed JUnit
document; the run exits with 101; what a case prints with printf is its
captured output, never a line of the stream; the hung case's grandchild and
the run's temporary files are gone, also after SIGTERM to the run. Also:
--force-run-in-process wins over the variable, and a program a case starts
through the shell holds none of the run's files, in either mode.

    check_own_process.py [--emulator PROGRAM] SUITE
"""

import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

# name -> (reason on POSIX, reason on Windows), as regular expressions
# matched against the case's section of the console report; None: passes.
CASES = {
    "aborts": (r"crashed: SIGABRT", r"exited with status 3|crashed: STATUS_STACK_BUFFER_OVERRUN"),
    "calls_exit_0": (r"ended the process: its process exited with status 0",) * 2,
    "calls_exit_3": (r"ended the process: its process exited with status 3",) * 2,
    "crashes_on_a_null_pointer": (r"crashed: SIGSEGV \(segmentation fault\)",
                                  r"crashed: EXCEPTION_ACCESS_VIOLATION \(0xc0000005\)"),
    "ends_with_underscore_exit_0": (r"ended the process: its process exited with status 0",) * 2,
    "fails_a_check": (r"assertion `left == right` failed",) * 2,
    "hangs_with_a_grandchild": (r"ran past its hard time limit of \d+\.000s \(ran \d",) * 2,
    "overflows_its_stack": (r"crashed: SIGSEGV", r"crashed: EXCEPTION_(STACK_OVERFLOW|ACCESS_VIOLATION)|thread ended before the case finished"),
    "passes": None,
    "prints_then_fails": (r"printed-by-printf\nprinted-to-stderr\n(.|\n)*failed after printing",) * 2,
    "records_its_process": None,
    "starts_a_program_through_the_shell": None,
    "terminates": (r"crashed: SIGABRT", r"exited with status 3|crashed: STATUS_STACK_BUFFER_OVERRUN"),
    "writes_a_fake_result": (r"harness case result 1(.|\n)*failed after the fake result",) * 2,
}
FAILING = sorted(name for name, reasons in CASES.items() if reasons)
PASSING = sorted(name for name, reasons in CASES.items() if not reasons)
SUMMARY = f"test result: FAILED. {len(PASSING)} passed; {len(FAILING)} failed; 0 ignored; 0 measured; 0 filtered out"

failures = []
# The hard time limit: long enough for the hung case to have started its
# grandchild on a loaded machine, where a process start under wine may
# take seconds.
case_timeout = "3"


def check(condition, what):
    if not condition:
        failures.append(what)


def run(command, scratch, arguments, environment=None):
    env = {name: value for name, value in os.environ.items() if not name.startswith("HARNESS_")}
    env.update(HARNESS_UNSTABLE="1", WINEDEBUG="-all", TMPDIR=os.path.join(scratch, "tmp"),
               OWN_PROCESS_GRANDCHILD_PID=os.path.join(scratch, "grandchild.pid"),
               OWN_PROCESS_RECORD=os.path.join(scratch, "record"))
    env.update(environment if environment is not None else {"HARNESS_PROCESS_PER_CASE": "1",
                                                            "HARNESS_CASE_TIMEOUT": case_timeout})
    done = subprocess.run(command + ["-Z", "unstable-options"] + arguments, env=env, capture_output=True,
                          timeout=300)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def sections_of(report):
    """The '---- NAME stdout ----' sections of the console report."""
    parts = re.split(r"^---- (\w+) stdout ----\n", report, flags=re.M)
    return dict(zip(parts[1::2], parts[2::2]))


def check_console(command, scratch, windows):
    status, report = run(command, scratch, ["--test-threads", "2"])
    check(status == 101, f"console: exit status {status}")
    sections = sections_of(report)
    for name in FAILING:
        line = "FAILED (time limit exceeded)" if name == "hangs_with_a_grandchild" else "FAILED"
        check(f"test {name} ... {line}\n" in report, f"console: no failed line for {name}")
        reason = CASES[name][1 if windows else 0]
        check(re.search(reason, sections.get(name, "")) is not None,
              f"console: {name} not reported with /{reason}/: {sections.get(name)!r}")
    for name in PASSING:
        check(f"test {name} ... ok\n" in report, f"console: {name} did not pass")
    check(SUMMARY in report, f"console: no summary line {SUMMARY!r}")
    return report


def check_json(command, scratch):
    status, text = run(command, scratch, ["--format", "json", "--test-threads", "2"])
    check(status == 101, f"json: exit status {status}")
    events = []
    for line in text.splitlines():
        try:
            events.append(json.loads(line))
        except json.JSONDecodeError:
            failures.append(f"json: a line does not parse: {line!r}")
    if not events:
        failures.append("json: no events")
        return
    last = events[-1]
    check(last.get("type") == "suite" and last.get("event") == "failed", f"json: last event {last}")
    check(last.get("passed") == len(PASSING) and last.get("failed") == len(FAILING), f"json: counts {last}")
    results = {e["name"]: e for e in events if e.get("type") == "test" and e.get("event") not in ("started", "timeout")}
    check(sorted(results) == sorted(CASES), f"json: results for {sorted(results)}")
    printed = results.get("prints_then_fails", {})
    check("printed-by-printf" in printed.get("stdout", ""), f"json: printf output not in its case: {printed}")
    check(text.count("printed-by-printf") == 1, "json: printf output outside its case's event")


def check_junit(command, scratch):
    status, text = run(command, scratch, ["--format", "junit", "--test-threads", "2"])
    check(status == 101, f"junit: exit status {status}")
    try:
        suites = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        failures.append(f"junit: does not parse ({error}): {text[:200]!r}")
        return
    cases = {case.get("name"): case for case in suites.iter("testcase")}
    check(sorted(cases) == sorted(CASES), f"junit: testcases {sorted(cases)}")
    failed = sorted(name for name, case in cases.items() if case.find("failure") is not None)
    check(failed == FAILING, f"junit: failed {failed}")
    check("printed-by-printf" in (cases["prints_then_fails"].findtext("system-out") or ""),
          "junit: printf output not in its case")


def check_nothing_left(scratch, emulated):
    pid_file = os.path.join(scratch, "grandchild.pid")
    check(os.path.exists(pid_file), "the hung case's grandchild never started")
    if emulated:
        return  # Windows process ids and temporary paths are wine's own
    if os.path.exists(pid_file):
        with open(pid_file) as source:
            pid = int(source.read())
        check(not alive(pid), f"the hung case's grandchild {pid} outlived the run")
    left = os.listdir(os.path.join(scratch, "tmp"))
    check(left == [], f"left in the temporary directory: {left}")


def check_interrupt(command, scratch):
    """SIGTERM to the run while the hung case runs ends the case's process
    and what it started (POSIX: wine's process ids are its own)."""
    env = {name: value for name, value in os.environ.items() if not name.startswith("HARNESS_")}
    pid_file = os.path.join(scratch, "interrupted.pid")
    env.update(HARNESS_PROCESS_PER_CASE="1", TMPDIR=os.path.join(scratch, "tmp"), OWN_PROCESS_GRANDCHILD_PID=pid_file,
               OWN_PROCESS_RECORD=os.path.join(scratch, "record"))
    run = subprocess.Popen(command + ["--exact", "hangs_with_a_grandchild"], env=env, stdout=subprocess.DEVNULL)
    give_up = time.monotonic() + 120
    while not os.path.exists(pid_file) and time.monotonic() < give_up and run.poll() is None:
        time.sleep(0.05)
    run.send_signal(signal.SIGTERM)
    status = run.wait(timeout=120)
    check(status == -signal.SIGTERM, f"interrupt: the run ended with {status}")
    with open(pid_file) as source:
        grandchild = int(source.read())
    case_process = int(processes_recorded(scratch)[1][1])
    for pid in (case_process, grandchild):
        # Reaped by its parent or by init, which may take a moment.
        gone_by = time.monotonic() + 30
        while alive(pid) and time.monotonic() < gone_by:
            time.sleep(0.05)
        check(not alive(pid), f"interrupt: process {pid} outlived the run")
    tmp = os.path.join(scratch, "tmp")
    left = os.listdir(tmp) if os.path.isdir(tmp) else []
    check(left == [], f"interrupt: left in the temporary directory: {left}")


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as source:
            return source.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def processes_recorded(scratch):
    with open(os.path.join(scratch, "record")) as source:
        lines = [line.split() for line in source.read().splitlines()]
    os.remove(os.path.join(scratch, "record"))
    return lines


def check_where_cases_run(command, scratch):
    processes_recorded(scratch)  # those of the runs before
    own = {"HARNESS_PROCESS_PER_CASE": "1"}
    status, _ = run(command, scratch, ["--exact", "records_its_process"], own)
    lines = processes_recorded(scratch)
    check(status == 0 and len(lines) == 3 and lines[0][0] == "main" and lines[2] == ["case", lines[1][1]]
          and lines[1][1] != lines[0][1], f"variable set: not run in a process of its own: {status} {lines}")
    status, _ = run(command, scratch, ["--exact", "records_its_process", "--force-run-in-process"], own)
    lines = processes_recorded(scratch)
    check(status == 0 and lines == [["main", lines[0][1]], ["case", lines[0][1]]],
          f"--force-run-in-process: not run in the suite's process: {status} {lines}")
    status, _ = run(command, scratch, ["--exact", "records_its_process"], {"HARNESS_PROCESS_PER_CASE": "0"})
    lines = processes_recorded(scratch)
    check(status == 0 and len(lines) == 2, f"variable 0: not run in the suite's process: {status} {lines}")


# The modes a case runs in, each with the variable that chooses it.
MODES = {"in-process": "0", "process per case": "1"}


def check_started_program_holds_no_run_file(command, scratch, emulated):
    """With every file of the run open (--logfile, XML_OUTPUT_FILE,
    TEST_SHARD_STATUS_FILE, TEST_PREMATURE_EXIT_FILE), a program a case
    starts with popen holds only descriptors 0, 1 and 2 (POSIX; the driver
    starts the suite with no other), and no handle on a run's file
    (Windows, where any process holds handles of its own)."""
    for mode, variable in MODES.items():
        files = {kind: os.path.join(scratch, f"run-file-{variable}.{kind}")
                 for kind in ("log", "xml", "shard-status", "premature-exit")}
        listing = os.path.join(scratch, "handles")
        status, report = run(command, scratch,
                             ["--exact", "starts_a_program_through_the_shell", "--logfile", files["log"]],
                             {"HARNESS_PROCESS_PER_CASE": variable, "XML_OUTPUT_FILE": files["xml"],
                              "TEST_SHARD_STATUS_FILE": files["shard-status"],
                              "TEST_PREMATURE_EXIT_FILE": files["premature-exit"], "OWN_PROCESS_HANDLES": listing})
        check(status == 0, f"{mode}: the case that starts a program failed ({status}): {report}")
        if not os.path.exists(listing):
            failures.append(f"{mode}: the started program listed nothing")
            continue
        with open(listing, encoding="utf-8", errors="replace") as source:
            held = source.read().splitlines()
        os.remove(listing)
        if emulated:
            names = [os.path.basename(path).lower() for path in files.values()]
            leaked = [entry for entry in held if any(entry.lower().endswith(name) for name in names)]
            check(leaked == [], f"{mode}: the started program holds run files: {leaked}")
        else:
            check([entry.split()[0] for entry in held] == ["0", "1", "2"],
                  f"{mode}: the started program holds more than 0, 1 and 2: {held}")


def main():
    arguments = sys.argv[1:]
    command = []
    if arguments[:1] == ["--emulator"]:
        command = [arguments[1]]
        arguments = arguments[2:]
    command.append(arguments[0])
    emulated = len(command) > 1
    global case_timeout
    if emulated:
        case_timeout = "20"
    with tempfile.TemporaryDirectory() as scratch:
        os.mkdir(os.path.join(scratch, "tmp"))
        check_console(command, scratch, emulated)
        check_nothing_left(scratch, emulated)
        check_json(command, scratch)
        check_junit(command, scratch)
        check_started_program_holds_no_run_file(command, scratch, emulated)
        check_where_cases_run(command, scratch)
        check_nothing_left(scratch, emulated)
        if not emulated:
            check_interrupt(command, scratch)
            check_nothing_left(scratch, emulated)
    for failure in failures:
        print(failure)
    print(f"{len(failures)} problem(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
