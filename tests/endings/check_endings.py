#!/usr/bin/env python3
"""Runs ending_suite in one mode (in-process, or each case in a process of
its own) and checks, from one table with a mode column, what a user sees of
every way a case ends, in the pretty, JSON and JUnit formats: the case's
result line, outcome and reason, what it wrote before it went wrong (the
reason's note once), every JSON line parsing and the stream ending with its
final event, a JUnit document that parses, exit status 101, and no
temporary directory or started program left behind.

In-process, a crash, an exit or a hang ends the run: such a case runs next
to others, and those still running are cut short. In processes of their own the
run goes on, so all the cases run together. Also, per mode: a run
interrupted by SIGTERM (POSIX), a temporary root whose name is not UTF-8
(POSIX), and where the cases run; with processes of their own, a suite
whose main calls harness::run.

    check_endings.py [--emulator PROGRAM] --mode in_process|process_per_case SUITE RUN_ENTRY_SUITE
"""

import collections
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

IN = "in_process"
OWN = "process_per_case"

# How a case ended, as each format says it.
OK = "ok"          # ok; JSON "ok"; a testcase with nothing inside
BENCH = "bench"    # bench: MEDIAN ns/iter (+/- SPREAD); JSON "ok"
FAILED = "failed"  # FAILED; JSON "failed" without a reason; <failure type="assert">
TIME = "time"      # FAILED (time limit exceeded); reason "time limit exceeded"; <failure type="timeout">

# message: the harness's reason, matched against the whole message (JSON
# "message", the JUnit failure's message, the pretty report's note); None:
# the case has none. output: found in what the case wrote (the pretty
# report's section, JSON "stdout", JUnit system-out). windows: the message
# under wine, where it differs.
Row = collections.namedtuple("Row", "case mode outcome message output windows", defaults=(None, None, None))

HARD_LIMIT = r"the case ran past its hard time limit of \d+\.000s \(ran \d+\.\d{3}s\)"
HUNG_OUTPUT = r"hangs through std::cout\nhangs through printf\nhangs through std::cerr\nabout to hang\n"
ENDINGS = [
    Row("segfaults", IN, FAILED, r"the case crashed: SIGSEGV \(segmentation fault\) at address 0x10",
        "about to write to an unmapped address",
        r"the case crashed: EXCEPTION_ACCESS_VIOLATION \(0xc0000005\) at address 0x10"),
    Row("segfaults", OWN, FAILED, r"the case crashed: SIGSEGV \(segmentation fault\)",
        "about to write to an unmapped address", r"the case crashed: EXCEPTION_ACCESS_VIOLATION \(0xc0000005\)"),
    Row("aborts", IN, FAILED, r"the case crashed: SIGABRT \(aborted\)", "about to abort"),
    Row("aborts", OWN, FAILED, r"the case crashed: SIGABRT \(aborted\)", "about to abort"),
    Row("terminates", IN, FAILED, r"the case crashed: SIGABRT \(aborted\)",
        "terminate called after an uncaught exception of type std::runtime_error: nobody catches this"),
    Row("terminates", OWN, FAILED, r"the case crashed: SIGABRT \(aborted\)", "about to terminate"),
    Row("overflows_the_stack", IN, FAILED, r"the case crashed: SIGSEGV \(segmentation fault\) at address 0x[0-9a-f]+",
        "about to overflow the stack", r"the case crashed: EXCEPTION_STACK_OVERFLOW \(0xc00000fd\)"),
    Row("overflows_the_stack", OWN, FAILED, r"the case crashed: SIGSEGV \(segmentation fault\)",
        "about to overflow the stack",
        r"the case crashed: EXCEPTION_(STACK_OVERFLOW|ACCESS_VIOLATION).*|the case's thread ended before the case finished"),
    Row("exits_with_0", IN, FAILED, r"the case ended the process: exit\(0\)", "about to exit",
        r"the case ended the process: exit\(\)"),
    Row("exits_with_0", OWN, FAILED, r"the case ended the process: its process exited with status 0", "about to exit"),
    Row("exits_with_3", IN, FAILED, r"the case ended the process: exit\(3\)", "about to exit",
        r"the case ended the process: exit\(\)"),
    Row("exits_with_3", OWN, FAILED, r"the case ended the process: its process exited with status 3", "about to exit"),
    Row("quick_exits", IN, FAILED, r"the case ended the process: quick_exit\(\)", "about to quick_exit"),
    Row("quick_exits", OWN, FAILED, r"the case ended the process: its process exited with status 4",
        "about to quick_exit"),
    # In-process nothing sees _Exit: the process is gone, and its report
    # with it.
    Row("ends_with_underscore_exit_0", OWN, FAILED, r"the case ended the process: its process exited with status 0",
        "about to _Exit"),
    # In-process the hung case's thread still runs, but what it wrote by
    # the limit is kept.
    Row("hangs", IN, TIME, HARD_LIMIT, HUNG_OUTPUT),
    Row("hangs", OWN, TIME, HARD_LIMIT, HUNG_OUTPUT),
    Row("fails_a_check", IN, FAILED, None, r"assertion `left == right` failed"),
    Row("fails_a_check", OWN, FAILED, None, r"assertion `left == right` failed"),
    # Only a process of its own captures what a case prints by the C
    # library's means; in-process it lands in the report itself.
    Row("prints_then_fails", OWN, FAILED, None, r"printed-by-printf\nprinted-to-stderr\n(.|\n)*failed after printing"),
    # Its own process hands the failure report its closed standard error
    # could not take over with its result. In-process the case would close
    # the run's own descriptors too, leaving the report nowhere to go: it
    # is never run so.
    Row("closes_every_descriptor_then_fails", OWN, FAILED, None,
        r"\nthread 'closes_every_descriptor_then_fails' \(\d+\) panicked at [^\n]*:\n"
        r"failed after closing every descriptor\n"),
    Row("writes_a_fake_result", OWN, FAILED, None, r"harness case result \d+\nkind passed\n(.|\n)*failed after the fake result"),
    Row("passes_quickly", IN, OK),
    Row("passes_quickly", OWN, OK),
    Row("records_its_process", IN, OK),
    Row("records_its_process", OWN, OK),
    Row("measures_two_speeds", IN, BENCH),
    Row("measures_two_speeds", OWN, BENCH),
]

# measures_two_speeds: a quarter of its calls sleep this long, the others
# return at once; its median is a quick call, its spread reaches a slow one.
SLOW_CALL_NS = 20_000_000
CUT_SHORT_MESSAGE = "cut short: the run ended while this case was running"
# Next to a case that ends the run in-process: one still running (cut
# short) and a quick one (done or cut short).
STILL_RUNNING = "waits_long"
QUICK = "passes_quickly"

failures = []
# Set by main().
emulated = False
hard_limit = "3"


def check(condition, row, what):
    if not condition:
        failures.append(f"{row}: {what}")
    return condition


def ends_the_run(row):
    """In-process, a case that crashes, ends the process or hangs takes the
    run with it: those are the rows with a harness message."""
    return row.mode == IN and row.message is not None


def skipped(row):
    if emulated and row.case == "quick_exits":
        return "the Windows C runtime used here has no quick_exit"
    return None


def message_of(row):
    return row.windows if emulated and row.windows else row.message


class Scratch:
    """A directory for one run: the suite's temporary root, its record of
    processes and the grandchild's process id."""

    def __init__(self, parent, tmp_name="tmp"):
        self.root = parent
        self.tmp = os.path.join(os.fsencode(parent), os.fsencode(tmp_name))
        os.mkdir(self.tmp)
        self.record = os.path.join(parent, "record")
        self.grandchild_pid = os.path.join(parent, "grandchild.pid")

    def environment(self, mode, extra=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith("HARNESS_")}
        env.update(HARNESS_UNSTABLE="1", WINEDEBUG="-all", ENDING_SUITE_RECORD=self.record,
                   ENDING_SUITE_GRANDCHILD_PID=self.grandchild_pid)
        if mode == OWN:
            env["HARNESS_PROCESS_PER_CASE"] = "1"
        env.update(extra or {})
        env = {os.fsencode(k): os.fsencode(v) for k, v in env.items()}
        # Wine keeps files of its own in TMPDIR; the suite is told where to
        # make its directories as a Windows path.
        env[b"ENDING_SUITE_TMP"] = b"Z:" + self.tmp.replace(b"/", b"\\") if emulated else self.tmp
        return env

    def left_behind(self):
        return os.listdir(self.tmp)

    def processes(self):
        """The record's lines, split; the record is emptied."""
        if not os.path.exists(self.record):
            return []
        with open(self.record) as source:
            lines = [line.split() for line in source.read().splitlines()]
        os.remove(self.record)
        return lines


def run(command, arguments, env):
    done = subprocess.run(command + ["-Z", "unstable-options"] + arguments, env=env, capture_output=True,
                          timeout=300)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as source:
            return source.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def check_gone(pid, label, what):
    # Reaped by its parent or by init, which may take a moment.
    gone_by = time.monotonic() + 30
    while alive(pid) and time.monotonic() < gone_by:
        time.sleep(0.05)
    check(not alive(pid), label, f"{what} {pid} outlived the run")


def check_grandchild(scratch, label):
    """The program `hangs` started is gone (POSIX: wine's process ids are
    its own)."""
    if emulated or not check(os.path.exists(scratch.grandchild_pid), label, "the hung case's program never started"):
        return
    with open(scratch.grandchild_pid) as source:
        check_gone(int(source.read()), label, "the hung case's program")


def sections_of(report):
    """The '---- NAME stdout ----' sections of the pretty report."""
    parts = re.split(r"^---- (\w+) stdout ----\n", report, flags=re.M)
    return dict(zip(parts[1::2], parts[2::2]))


def check_pretty(row, label, text):
    lines = set(text.splitlines())
    section = sections_of(text).get(row.case, "")
    if row.outcome == BENCH:
        found = re.search(rf"^test {row.case} \.\.\. bench: (\d+) ns/iter \(\+/- (\d+)\)$", text, re.M)
        if check(found, label, f"no bench line:\n{text}"):
            median, spread = int(found[1]), int(found[2])
            check(median < SLOW_CALL_NS // 2 <= spread, label,
                  f"median {median} and spread {spread} ns are not a quick call and a slow one")
        return
    word = {OK: "ok", FAILED: "FAILED", TIME: "FAILED (time limit exceeded)"}[row.outcome]
    check(f"test {row.case} ... {word}" in lines, label, f"no line `test {row.case} ... {word}`:\n{text}")
    message = message_of(row)
    if message:
        notes = [line for line in section.splitlines() if line.startswith("note: the case")]
        check(len(notes) == 1 and re.fullmatch(message, notes[0][len("note: "):]), label,
              f"not one note /{message}/: {section!r}")
    if row.output:
        check(re.search(row.output, section), label, f"output /{row.output}/ missing: {section!r}")


def check_json(row, label, results):
    result = results.get(row.case, {})
    event = "ok" if row.outcome in (OK, BENCH) else "failed"
    check(result.get("event") == event, label, f"JSON event is not {event}: {result}")
    reason = {TIME: "time limit exceeded"}.get(row.outcome)
    check(result.get("reason") == reason, label, f"JSON reason is not {reason}: {result}")
    message = message_of(row)
    if message:
        check(re.fullmatch(message, result.get("message", "")), label, f"JSON message not /{message}/: {result}")
    else:
        check("message" not in result, label, f"JSON has a message: {result}")
    if row.output:
        check(re.search(row.output, result.get("stdout", "")), label, f"JSON stdout not /{row.output}/: {result}")


def check_junit(row, label, cases):
    element = cases.get(row.case)
    if not check(element is not None, label, "no JUnit testcase"):
        return
    inside = [child.tag for child in element if child.tag not in ("system-out", "system-err")]
    if row.outcome in (OK, BENCH):
        check(inside == [], label, f"JUnit testcase holds {inside}")
        return
    failure = element.find("failure")
    kind = "timeout" if row.outcome == TIME else "assert"
    if not check(inside == ["failure"] and failure.get("type") == kind, label,
                 f"JUnit holds {inside}, not a failure of type {kind}: {ElementTree.tostring(element)}"):
        return
    message = message_of(row)
    if message:
        check(re.fullmatch(message, failure.get("message", "")), label, f"JUnit message not /{message}/")
    else:
        check(failure.get("message") is None, label, "JUnit failure has a message")
    if row.output:
        check(re.search(row.output, element.findtext("system-out") or ""), label, f"JUnit output not /{row.output}/")


def check_cut_short(label, case, pretty=None, results=None, cases=None):
    if pretty is not None:
        check(f"test {case} ... FAILED (cut short)" in pretty.splitlines(), label, f"{case} not cut short:\n{pretty}")
    if results is not None:
        result = results.get(case, {})
        check(result.get("event") == "failed" and result.get("reason") == "cut short" and
              result.get("message") == CUT_SHORT_MESSAGE, label, f"JSON {case} not cut short: {result}")
    if cases is not None:
        error = cases[case].find("error") if case in cases else None
        check(error is not None and error.get("type") == "cut short" and error.get("message") == CUT_SHORT_MESSAGE,
              label, f"JUnit {case} not cut short")


def parse_json(label, text):
    events = []
    for line in text.splitlines():
        try:
            events.append(json.loads(line))
        except json.JSONDecodeError as error:
            failures.append(f"{label}: JSON line does not parse ({error}): {line}")
            return None
    if not check(events and events[-1]["type"] == "suite" and events[-1]["event"] == "failed", label,
                 f"JSON does not end with its final event: {events[-1:]}"):
        return None
    results = {e["name"]: e for e in events if e["type"] == "test" and e["event"] not in ("started", "timeout")}
    starts = [e["name"] for e in events if e["type"] == "test" and e["event"] == "started"]
    check(sorted(starts) == sorted(results), label, f"started {starts}, results {sorted(results)}")
    return events[-1], results


def parse_junit(label, text):
    try:
        root = ElementTree.fromstring(text.encode("utf-8"))
    except ElementTree.ParseError as error:
        failures.append(f"{label}: JUnit does not parse ({error}): {text[:200]}")
        return None
    suite = root.find("testsuite")
    cases = {c.get("name"): c for c in suite.iter("testcase")}
    with_error = sum(1 for c in cases.values() if c.find("error") is not None)
    with_failure = sum(1 for c in cases.values() if c.find("failure") is not None)
    check(int(suite.get("errors")) == with_error and int(suite.get("failures")) == with_failure, label,
          f"JUnit errors={suite.get('errors')} failures={suite.get('failures')}, "
          f"{with_error} and {with_failure} elements")
    return cases


def run_in_formats(command, mode, label, selection, arguments, env_extra, checks):
    """Runs the selection in each format, each time in a fresh scratch
    directory, and hands the report to `checks[format]`; then checks the
    status and that nothing is left behind."""
    for format_name in ("pretty", "json", "junit"):
        row_label = f"{label} ({mode}, {format_name})"
        with tempfile.TemporaryDirectory() as parent:
            scratch = Scratch(parent)
            status, text, errors = run(command, ["--exact"] + selection + arguments + ["--format", format_name],
                                       scratch.environment(mode, env_extra))
            check(status == 101, row_label, f"exit status {status}, stderr: {errors}")
            # A process ended without exit handlers would keep a
            # sanitizer's report out of the status: look for one.
            check("Sanitizer" not in errors and "runtime error" not in errors, row_label, f"stderr: {errors}")
            checks[format_name](row_label, text)
            check(not scratch.left_behind(), row_label, f"left behind: {scratch.left_behind()}")
            if "hangs" in selection:
                check_grandchild(scratch, row_label)


def limit_for(selection):
    return {"HARNESS_CASE_TIMEOUT": hard_limit} if "hangs" in selection else {}


def check_together(command, mode, rows):
    """The rows that do not end the run, all in one run."""
    selection = [row.case for row in rows]
    passed = sum(1 for row in rows if row.outcome == OK)
    measured = sum(1 for row in rows if row.outcome == BENCH)
    failed = len(rows) - passed - measured
    summary = re.compile(rf"^test result: FAILED\. {passed} passed; {failed} failed; 0 ignored; {measured} measured; "
                         r"\d+ filtered out; finished in ", re.M)

    def pretty(label, text):
        check(summary.search(text), label, f"no summary /{summary.pattern}/:\n{text}")
        for row in rows:
            check_pretty(row, f"{label} {row.case}", text)

    def json_report(label, text):
        parsed = parse_json(label, text)
        if parsed is None:
            return
        last, results = parsed
        check((last["passed"], last["failed"], last["measured"]) == (passed, failed, measured), label,
              f"JSON counts {last}")
        check(sorted(results) == sorted(selection), label, f"JSON results for {sorted(results)}")
        for row in rows:
            check_json(row, f"{label} {row.case}", results)
        # What a case printed is in its own event, never a line of the stream.
        check(text.count("printed-by-printf") <= 1, label, "printf output outside its case's event")

    def junit(label, text):
        cases = parse_junit(label, text)
        if cases is None:
            return
        check(sorted(cases) == sorted(selection), label, f"JUnit testcases {sorted(cases)}")
        for row in rows:
            check_junit(row, f"{label} {row.case}", cases)

    # --bench --test: the benchmark is measured, the tests run beside it.
    run_in_formats(command, mode, "together", selection, ["--bench", "--test", "--test-threads", "2"],
                   limit_for(selection), {"pretty": pretty, "json": json_report, "junit": junit})
    print(f"checked together: {', '.join(selection)}")


def check_ending_the_run(command, row):
    """In-process: the case ends the run while others still run. Not next
    to a hung case: one started with it would reach the hard time limit
    with it, and fail for time too."""
    companions = [STILL_RUNNING] if row.outcome != TIME else []
    selection = [row.case, QUICK] + companions

    def pretty(label, text):
        check_pretty(row, label, text)
        for case in companions:
            check_cut_short(label, case, pretty=text)
        check("\ntest result: FAILED. " in text and text.endswith("\n\n"), label, f"no summary:\n{text}")

    def json_report(label, text):
        parsed = parse_json(label, text)
        if parsed is None:
            return
        last, results = parsed
        check_json(row, label, results)
        for case in companions:
            check_cut_short(label, case, results=results)
        check(results.get(QUICK, {}).get("event") in ("ok", "failed"), label, f"JSON {QUICK}: {results.get(QUICK)}")
        check(last["failed"] == len(results) - last["passed"], label, f"JSON counts {last}")

    def junit(label, text):
        cases = parse_junit(label, text)
        if cases is not None:
            check_junit(row, label, cases)
            for case in companions:
                check_cut_short(label, case, cases=cases)

    run_in_formats(command, row.mode, row.case, selection, ["--test-threads", str(len(selection))],
                   limit_for(selection), {"pretty": pretty, "json": json_report, "junit": junit})
    print(f"checked: {row.case}")


def check_hung_output_in_terse_and_xml_file(command, mode):
    """What the hung case wrote by its hard limit is also in the terse
    report's failures block and in the XML output file (the other formats
    are checked with its row)."""
    label = f"hung case's output ({mode}, terse and XML output file)"
    with tempfile.TemporaryDirectory() as parent:
        scratch = Scratch(parent)
        xml_file = os.path.join(parent, "test.xml")
        status, text, errors = run(command, ["--exact", "hangs", "--format", "terse"],
                                   scratch.environment(mode, {"XML_OUTPUT_FILE": xml_file, **limit_for(["hangs"])}))
        check(status == 101, label, f"exit status {status}, stderr: {errors}")
        check(re.search(HUNG_OUTPUT, sections_of(text).get("hangs", "")), label, f"terse output: {text!r}")
        try:
            element = ElementTree.parse(xml_file).getroot().find(".//testcase[@name='hangs']")
        except (OSError, ElementTree.ParseError) as error:
            element = None
            failures.append(f"{label}: no XML output file to read ({error})")
        if element is not None:
            check(re.search(HUNG_OUTPUT, element.findtext("system-out") or ""), label,
                  f"XML output file: {ElementTree.tostring(element)}")
        check(not scratch.left_behind(), label, f"left behind: {scratch.left_behind()}")
        check_grandchild(scratch, label)
    print(f"checked: {label}")


def check_interrupt(command, mode):
    """SIGTERM while `hangs` runs its program: the case is cut short in
    every format, and its program (and its process) are gone."""
    reported = {
        "pretty": lambda text: "test hangs ... FAILED (cut short)" in text.splitlines(),
        "json": lambda text: json.loads(text.splitlines()[-1]) == {
            "type": "test", "name": "hangs", "event": "failed", "message": CUT_SHORT_MESSAGE, "reason": "cut short"},
        "junit": lambda text: ElementTree.fromstring(text.encode("utf-8")).find(
            "testsuite/testcase/error") is not None,
    }
    for format_name, holds in reported.items():
        label = f"SIGTERM ({mode}, {format_name})"
        with tempfile.TemporaryDirectory() as parent:
            scratch = Scratch(parent)
            process = subprocess.Popen(
                command + ["-Z", "unstable-options", "--exact", "hangs", "--format", format_name],
                env=scratch.environment(mode), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            give_up = time.monotonic() + 120
            while not os.path.exists(scratch.grandchild_pid) and time.monotonic() < give_up and process.poll() is None:
                time.sleep(0.02)
            process.send_signal(signal.SIGTERM)
            out, err = process.communicate(timeout=120)
            text = out.decode("utf-8", "replace")
            check(process.returncode == -signal.SIGTERM, label, f"status {process.returncode}: {err.decode()}")
            try:
                check(holds(text), label, f"not reported as cut short:\n{text}")
            except (ValueError, ElementTree.ParseError, IndexError) as error:
                failures.append(f"{label}: report does not parse ({error}):\n{text}")
            check_grandchild(scratch, label)
            processes = scratch.processes()
            if mode == OWN and check(len(processes) == 2, label, f"processes recorded: {processes}"):
                check_gone(int(processes[1][1]), label, "the case's process")
            check(not scratch.left_behind(), label, f"left behind: {scratch.left_behind()}")
    print(f"checked: SIGTERM ({mode})")


# What a case's process that ended by itself names for each process its
# case left running, in the case's output.
LEFT_IN_OUTPUT = r"the case left process {pid} running, and it was stopped: \S*child_daemonize {keeps} "
# What the run names on its standard error for one it stopped at its end.
LEFT_AT_RUN_END = r"warning: a case left process {pid} running, and it was stopped: \S*child_daemonize {keeps} "
# A daemon sleeps for ten minutes: a run that waited for it (or for the
# pipe it holds) would take that long; one that stops it takes a few
# seconds past the time limit, however loaded the machine.
WELL_BEFORE_THE_DAEMON_ENDS = 240


def stop_if_still_the_daemon(pid):
    """A daemon that outlived its check is killed all the same, once its
    command line shows it is still that daemon."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as source:
            if alive(pid) and b"child_daemonize" in source.read():
                os.kill(pid, signal.SIGKILL)
    except (FileNotFoundError, ProcessLookupError):
        pass


def check_daemons(command, mode):
    """starts_a_daemon starts a daemon (a double fork into a session of its
    own) that keeps the case's output open or closes it (or whose parent
    stays, both closing it), then fails, hangs
    past the time limit, or hangs until SIGTERM reaches the run: the run
    ends long before the daemon would, and the daemon is gone. Where the
    case's process ended by itself, or where the case ran alone in-process
    and returned, the daemon is named in the case's output; where it ended
    otherwise, in the output if it held that, else on the run's standard
    error."""
    # stay: the daemon's parent stays too, so the daemon is found only
    # once that parent is stopped.
    for keeps in ("keep", "close", "stay"):
        for then in ("fail", "hang", "SIGTERM"):
            label = f"daemon ({keeps}), case ends by {then} ({mode})"
            with tempfile.TemporaryDirectory() as parent:
                scratch = Scratch(parent)
                pid_file = os.path.join(parent, "daemon.pid")
                extra = {"ENDING_SUITE_DAEMON": keeps, "ENDING_SUITE_DAEMON_PID": pid_file,
                         "ENDING_SUITE_DAEMON_THEN": "fail" if then == "fail" else "hang"}
                if then == "hang":
                    extra["HARNESS_CASE_TIMEOUT"] = hard_limit
                started = time.monotonic()
                process = subprocess.Popen(
                    command + ["-Z", "unstable-options", "--exact", "starts_a_daemon", "--format", "json"],
                    env=scratch.environment(mode, extra), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    if then == "SIGTERM":
                        give_up = time.monotonic() + 120
                        while not os.path.exists(pid_file) and time.monotonic() < give_up and process.poll() is None:
                            time.sleep(0.02)
                        process.send_signal(signal.SIGTERM)
                    out, err = process.communicate(timeout=WELL_BEFORE_THE_DAEMON_ENDS)
                except subprocess.TimeoutExpired:
                    process.kill()
                    out, err = process.communicate()
                took = time.monotonic() - started
                text, errors = out.decode("utf-8", "replace"), err.decode("utf-8", "replace")
                check(took < WELL_BEFORE_THE_DAEMON_ENDS, label, f"the run waited for the daemon ({took:.0f}s)")
                expected = -signal.SIGTERM if then == "SIGTERM" else 101
                check(process.returncode == expected, label, f"status {process.returncode}: {errors}")
                if not check(os.path.exists(pid_file), label, "the daemon never started"):
                    continue
                with open(pid_file) as source:
                    pid = int(source.read())
                check_gone(pid, label, "the daemon")
                stop_if_still_the_daemon(pid)
                check(not scratch.left_behind(), label, f"left behind: {scratch.left_behind()}")
                if then == "SIGTERM":
                    continue
                results = [json.loads(line) for line in text.splitlines() if line.startswith("{")]
                output = "".join(e.get("stdout", "") for e in results if e.get("name") == "starts_a_daemon")
                named_in_output = then == "fail" or (mode == OWN and keeps == "keep")
                pattern = (LEFT_IN_OUTPUT if named_in_output else LEFT_AT_RUN_END).format(pid=pid, keeps=keeps)
                # In-process a case that hangs ends the run at once: the
                # daemon is stopped unnamed.
                if mode == IN and then == "hang":
                    continue
                where = output if named_in_output else errors
                check(len(re.findall(pattern, where)) == 1, label,
                      f"the daemon is not named once /{pattern}/ in {'the output' if named_in_output else 'stderr'}: "
                      f"{where!r}")
    print(f"checked: daemons ({mode})")


LEFT_FAILURE = {1: "the case left 1 process running when it ended", 2: "the case left 2 processes running when it ended"}


def check_left_processes_reported(command, mode):
    """A case that passes after starting a daemon is reported with it: the
    daemon is named in the case's output (JSON "stdout" under
    --show-output), and with HARNESS_FAIL_ON_LEFT_PROCESSES set the case
    fails for it (the default, and "0", only name it). stay leaves two
    processes, the daemon and the one between. Beside another case
    in-process (meet: the two run side by side) no case can be told from
    the other by what it started: the run names the daemon on its standard
    error and fails no case; a case in a process of its own is told apart
    all the same."""
    rows = [  # (keeps, then, variable, fails)
        ("close", "pass", None, False),
        ("close", "pass", "0", False),
        ("close", "pass", "1", True),
        ("keep", "pass", "1", True),
        ("stay", "pass", "1", True),
        ("close", "meet", None, False),
        ("close", "meet", "1", mode == OWN),
    ]
    for keeps, then, variable, fails in rows:
        label = f"left processes ({keeps}, {then}, HARNESS_FAIL_ON_LEFT_PROCESSES={variable}, {mode})"
        with tempfile.TemporaryDirectory() as parent:
            scratch = Scratch(parent)
            pid_file = os.path.join(parent, "daemon.pid")
            extra = {"ENDING_SUITE_DAEMON": keeps, "ENDING_SUITE_DAEMON_PID": pid_file,
                     "ENDING_SUITE_DAEMON_THEN": then, "ENDING_SUITE_MET": os.path.join(parent, "met")}
            if variable is not None:
                extra["HARNESS_FAIL_ON_LEFT_PROCESSES"] = variable
            selection = ["starts_a_daemon"] + (["meets_the_daemon"] if then == "meet" else [])
            status, text, errors = run(command, ["--exact"] + selection + [
                "--format", "json", "--show-output", "--test-threads", str(len(selection))],
                scratch.environment(mode, extra))
            if not check(os.path.exists(pid_file), label, f"the daemon never started: {text} {errors}"):
                continue
            with open(pid_file) as source:
                pid = int(source.read())
            check_gone(pid, label, "the daemon")
            stop_if_still_the_daemon(pid)
            check(status == (101 if fails else 0), label, f"status {status}: {text} {errors}")
            results = {e["name"]: e for e in map(json.loads, text.splitlines()) if e.get("type") == "test"
                       and e.get("event") in ("ok", "failed")}
            result = results.get("starts_a_daemon", {})
            expected_event = "failed" if fails else "ok"
            check(result.get("event") == expected_event, label, f"not {expected_event}: {result}")
            count = 2 if keeps == "stay" else 1
            if fails:
                check(result.get("message") == LEFT_FAILURE[count], label, f"message: {result}")
            else:
                check("message" not in result, label, f"a message: {result}")
            attributed = mode == OWN or then != "meet"
            named = re.findall(r"the case left process (\d+) running, and it was stopped: \S*child_daemonize ",
                               result.get("stdout", ""))
            at_run_end = re.findall(r"warning: a case left process (\d+) running, and it was stopped: "
                                    r"\S*child_daemonize ", errors)
            if attributed:
                check(len(named) == count and str(pid) in named and not at_run_end, label,
                      f"not named {count} times in the case's output: {result} {errors!r}")
            else:
                check(not named and at_run_end == [str(pid)], label,
                      f"not named once at the run's end: {result} {errors!r}")
            check(not scratch.left_behind(), label, f"left behind: {scratch.left_behind()}")
    print(f"checked: left processes reported ({mode})")


def check_detached_program(command, mode):
    """Windows: a case that starts a program detached from its console
    (outside any process group a POSIX run would know) and passes: the
    program is named in the case's output by its image, and ended with
    the case, before the next case looks for it; with
    HARNESS_FAIL_ON_LEFT_PROCESSES=1 the case fails for it."""
    for variable, fails in ((None, False), ("1", True)):
        label = f"detached program (HARNESS_FAIL_ON_LEFT_PROCESSES={variable}, {mode})"
        with tempfile.TemporaryDirectory() as parent:
            scratch = Scratch(parent)
            pid_file = os.path.join(parent, "detached.pid")
            extra = {"ENDING_SUITE_DETACHED_PID": "Z:" + pid_file.replace("/", "\\")}
            if variable is not None:
                extra["HARNESS_FAIL_ON_LEFT_PROCESSES"] = variable
            status, text, errors = run(command, ["--exact", "starts_a_detached_program", "the_detached_program_is_gone",
                                                 "--format", "json", "--show-output", "--test-threads", "1"],
                                       scratch.environment(mode, extra))
            check(status == (101 if fails else 0), label, f"status {status}: {text} {errors}")
            results = {e["name"]: e for e in map(json.loads, text.splitlines()) if e.get("type") == "test"
                       and e.get("event") in ("ok", "failed")}
            started = results.get("starts_a_detached_program", {})
            check(started.get("event") == ("failed" if fails else "ok"), label, f"starts: {started}")
            if fails:
                check(started.get("message") == LEFT_FAILURE[1], label, f"message: {started}")
            check(re.search(r"the case left process \d+ running, and it was stopped: .*child_write_pid_and_wait",
                            started.get("stdout", "")), label, f"not named in the case's output: {started}")
            gone = results.get("the_detached_program_is_gone", {})
            check(gone.get("event") == "ok", label, f"the program outlived its case: {gone}")
            check(not scratch.left_behind(), label, f"left behind: {scratch.left_behind()}")
    print(f"checked: detached program ({mode})")


def check_where_cases_run(command, mode):
    """records_its_process appends "case PID CHILDREN" to the record, after
    the "main PID" of each process that starts."""
    # (what, variables, arguments, whether the case runs in a process of its own)
    runs = [("no variable", {}, [], False)]
    if mode == OWN:
        runs = [("variable set", {}, [], True),
                ("--force-run-in-process", {}, ["--force-run-in-process"], False),
                ("variable 0", {"HARNESS_PROCESS_PER_CASE": "0"}, [], False)]
    with tempfile.TemporaryDirectory() as parent:
        scratch = Scratch(parent)
        for what, variables, arguments, own in runs:
            status, out, err = run(command, ["--exact", "records_its_process"] + arguments,
                                   scratch.environment(mode, variables))
            lines = scratch.processes()
            label = f"where cases run ({mode}, {what})"
            check(status == 0, label, f"status {status}: {out} {err}")
            if own:
                # A process of its own, which starts nothing of its own: no
                # guard, no second process per case.
                check(len(lines) == 3 and lines[0][0] == "main" and lines[1][0] == "main" and
                      lines[1][1] != lines[0][1] and lines[2][:2] == ["case", lines[1][1]], label,
                      f"not run in a process of its own: {lines}")
                check(emulated or (len(lines) == 3 and lines[2][2] == "0"), label,
                      f"the case's process started processes of its own: {lines}")
            else:
                # The suite's own process, which forks its guard only with
                # the first child it starts: a case that starts none leaves
                # it one process (where /proc tells).
                check(len(lines) == 2 and lines[1][:2] == ["case", lines[0][1]], label,
                      f"not run in the suite's process: {lines}")
                check(emulated or (len(lines) == 2 and lines[1][2] == "0"), label,
                      f"the suite's process started a process no case asked for: {lines}")
    print(f"checked: where cases run ({mode})")


def check_started_program_holds_no_run_file(command, mode):
    """With every file of the run open (--logfile, XML_OUTPUT_FILE,
    TEST_SHARD_STATUS_FILE, TEST_PREMATURE_EXIT_FILE), a program a case
    starts with popen holds only descriptors 0, 1 and 2 (POSIX; the driver
    starts the suite with no other), and no handle on a run's file
    (Windows, where any process holds handles of its own)."""
    label = f"started program ({mode})"
    with tempfile.TemporaryDirectory() as parent:
        scratch = Scratch(parent)
        files = {kind: os.path.join(parent, f"run-file.{kind}") for kind in ("log", "xml", "shard-status", "premature-exit")}
        listing = os.path.join(parent, "handles")
        status, out, err = run(command, ["--exact", "starts_a_program_through_the_shell", "--logfile", files["log"]],
                               scratch.environment(mode, {"XML_OUTPUT_FILE": files["xml"],
                                                          "TEST_SHARD_STATUS_FILE": files["shard-status"],
                                                          "TEST_PREMATURE_EXIT_FILE": files["premature-exit"],
                                                          "ENDING_SUITE_HANDLES": listing}))
        if not check(status == 0, label, f"the case that starts a program failed ({status}): {out} {err}"):
            return
        if not check(os.path.exists(listing), label, "the started program listed nothing"):
            return
        with open(listing, encoding="utf-8", errors="replace") as source:
            held = source.read().splitlines()
        if emulated:
            names = [os.path.basename(path).lower() for path in files.values()]
            leaked = [entry for entry in held if any(entry.lower().endswith(name) for name in names)]
            check(leaked == [], label, f"the started program holds run files: {leaked}")
        else:
            check([entry.split()[0] for entry in held] == ["0", "1", "2"], label,
                  f"the started program holds more than 0, 1 and 2: {held}")
    print(f"checked: {label}")


def check_temporary_root_not_text(command, mode):
    """A temporary root whose name is not valid UTF-8 serves the cases as
    it does any other (POSIX: a Windows program under wine has no such
    name)."""
    if emulated:
        print("skipped: temporary root not UTF-8: no such name under wine")
        return
    label = f"temporary root not UTF-8 ({mode})"
    with tempfile.TemporaryDirectory() as parent:
        try:
            scratch = Scratch(parent, b"tmp-\xff")
        except OSError as error:
            print(f"skipped: {label}: the file system refuses the name ({error})")
            return
        status, text, errors = run(command, ["--exact", QUICK, "fails_a_check"], scratch.environment(mode))
        check(status == 101, label, f"exit status {status}: {errors}")
        check_pretty(Row(QUICK, mode, OK), label, text)
        check_pretty(next(row for row in ENDINGS if row.case == "fails_a_check" and row.mode == mode), label, text)
        check(not scratch.left_behind(), label, f"left behind: {scratch.left_behind()}")
    print(f"checked: {label}")


def check_run_entry(run_entry):
    """A suite whose main calls harness::run with processes of their own:
    each case runs through that call in a process of its own."""
    label = "harness::run with processes of their own"
    with tempfile.TemporaryDirectory() as parent:
        scratch = Scratch(parent)
        env = scratch.environment(IN)
        status, text, errors = run(run_entry, ["--test-threads", "1"], env)
        # Its main leaves the standard streams as the C runtime opens them:
        # on Windows, in text mode.
        text = text.replace("\r\n", "\n")
        check(status == 101, label, f"exit status {status}: {errors}")
        check_pretty(Row("passes", OWN, OK), label, text)
        check_pretty(Row("fails_a_check", OWN, FAILED, None, r"assertion `left == right` failed"), label, text)
        check(not scratch.left_behind(), label, f"left behind: {scratch.left_behind()}")
        lines = scratch.processes()
        suite = lines[0][1] if lines else None
        cases = [pid for what, pid in lines[1:] if what == "case"]
        children = [pid for what, pid in lines[1:] if what == "main"]
        check(len(cases) == 2 and sorted(cases) == sorted(children) and suite not in cases, label,
              f"cases not each in a process of its own: {lines}")
    print(f"checked: {label}")


def main():
    arguments = sys.argv[1:]
    command = []
    if arguments[:1] == ["--emulator"]:
        command.append(arguments[1])
        arguments = arguments[2:]
    global emulated, hard_limit
    emulated = bool(command)
    # Long enough for the hung case to have started its program on a loaded
    # machine, where a process start under wine may take seconds.
    hard_limit = "20" if emulated else "3"
    mode = arguments[1]
    suite, run_entry = command + [arguments[2]], command + [arguments[3]]

    rows = []
    for row in ENDINGS:
        if row.mode != mode:
            continue
        reason = skipped(row)
        if reason:
            print(f"skipped: {row.case}: {reason}")
        else:
            rows.append(row)
    check_together(suite, mode, [row for row in rows if not ends_the_run(row)])
    for row in rows:
        if ends_the_run(row):
            check_ending_the_run(suite, row)
    check_hung_output_in_terse_and_xml_file(suite, mode)
    check_where_cases_run(suite, mode)
    check_started_program_holds_no_run_file(suite, mode)
    check_temporary_root_not_text(suite, mode)
    if not emulated:
        check_interrupt(suite, mode)
        check_daemons(suite, mode)
        check_left_processes_reported(suite, mode)
    else:
        check_detached_program(suite, mode)
    if mode == OWN:
        check_run_entry(run_entry)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
