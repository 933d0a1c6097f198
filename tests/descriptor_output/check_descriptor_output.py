#!/usr/bin/env python3
"""Runs descriptor_output_suite with its cases on threads of the suite's
own process and checks what a user sees: what a case writes to descriptors
1 and 2 (printf, fprintf to stderr, a write to the descriptor, a program it
starts) is that case's captured output, in order with what it writes
through the streams and before its failure report, in the pretty, JSON and
JUnit reports, and nowhere else on standard output or error; with four
cases at once every JSON line parses, the JUnit document parses, and each
case's own lines are all in its output, in order; a case that writes more
than a pipe holds loses nothing, written at once or pushed out of a
buffer of its own as it ends; a case that aborts keeps what it printed
last, and one that aborts while another floods stdout ends the run;
--no-capture lets it all through; after the run, descriptors 1 and 2 are
the ones the suite was started with.

    check_descriptor_output.py [--emulator PROGRAM] SUITE
"""

import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

FAILING = "writes_every_way_then_fails"
PASSING = "writes_and_passes"
# The failing case's output up to its failure report, byte for byte.
FAILING_OUTPUT = ("1 stream before\n2 printf\n3 fprintf to stderr\n4 write to descriptor 1\n5 started program\n"
                  "6 stream after\n\nthread 'writes_every_way_then_fails' (")
FAILURE_MESSAGE = "7 failed after writing"
PASSING_OUTPUT = "printf of a passing case\nstarted by a passing case\n"
SEVERAL = ["several_a", "several_b", "several_c", "several_d"]
LARGE = "writes_more_than_a_pipe_holds"
LARGE_OUTPUT = ("x" * 1023 + "\n") * 4096
BUFFERED = "buffers_more_than_a_pipe_holds"
BUFFERED_OUTPUT = ("y" * 1023 + "\n") * 3072

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def run(command, arguments, extra=None, timeout=300):
    env = {name: value for name, value in os.environ.items() if not name.startswith("HARNESS_")}
    env.update(extra or {}, HARNESS_UNSTABLE="1", WINEDEBUG="-all")
    done = subprocess.run(command + ["-Z", "unstable-options"] + arguments, env=env, capture_output=True,
                          timeout=timeout)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def marked_lines(name):
    """What write_marked_lines writes besides its program's line."""
    lines = []
    for line in range(40):
        lines += [f"{name} printf {line}", f"{name} stream {line}"]
    return lines


def pretty_outputs(report):
    """The output shown under each '---- NAME stdout ----' heading."""
    parts = re.split(r"^---- (\w+) stdout ----\n", report, flags=re.M)
    return dict(zip(parts[1::2], parts[2::2]))


def json_outputs(row, text):
    events = []
    for line in text.splitlines():
        try:
            events.append(json.loads(line))
        except json.JSONDecodeError:
            failures.append(f"{row}: a line does not parse: {line[:200]!r}")
    check(events and events[-1].get("type") == "suite", f"{row}: does not end with the suite's event")
    return {e["name"]: e.get("stdout", "") for e in events if e.get("type") == "test" and "stdout" in e}


def junit_outputs(row, text):
    try:
        root = ElementTree.fromstring(text.encode("utf-8"))
    except ElementTree.ParseError as error:
        failures.append(f"{row}: does not parse ({error}): {text[:300]!r}")
        return {}
    return {case.get("name"): case.findtext("system-out") or "" for case in root.iter("testcase")}


OUTPUTS = {"pretty": pretty_outputs, "json": json_outputs, "junit": junit_outputs}


def outputs_of(format_name, row, text):
    return OUTPUTS[format_name](text) if format_name == "pretty" else OUTPUTS[format_name](row, text)


def check_one_case_at_a_time(command):
    for format_name in OUTPUTS:
        row = f"one at a time ({format_name})"
        status, out, err = run(command, ["--exact", FAILING, PASSING, "--test-threads", "1", "--show-output",
                                         "--format", format_name])
        check(status == 101, f"{row}: exit status {status}, stderr: {err}")
        outputs = outputs_of(format_name, row, out)
        failing = outputs.get(FAILING, "")
        check(failing.startswith(FAILING_OUTPUT) and FAILURE_MESSAGE in failing.split("panicked at", 1)[-1],
              f"{row}: {FAILING} output {failing!r}")
        check(outputs.get(PASSING, "").startswith(PASSING_OUTPUT), f"{row}: {PASSING} output {outputs.get(PASSING)!r}")
        # Written by the cases, and shown only as their output.
        for text in FAILING_OUTPUT.splitlines()[:6] + PASSING_OUTPUT.splitlines():
            check(out.count(text) == 1, f"{row}: {text!r} {out.count(text)} times on standard output:\n{out}")
            check(text not in err, f"{row}: {text!r} on standard error: {err}")
        if format_name == "pretty":
            check(f"test {FAILING} ... FAILED\n" in out and f"test {PASSING} ... ok\n" in out,
                  f"{row}: result lines not whole:\n{out}")


def check_several_cases_at_once(command):
    for format_name in OUTPUTS:
        row = f"four at once ({format_name})"
        status, out, err = run(command, ["several", "--test-threads", "4", "--show-output", "--format", format_name])
        check(status == 0, f"{row}: exit status {status}, stderr: {err}")
        outputs = outputs_of(format_name, row, out)
        for name in SEVERAL:
            output = outputs.get(name, "")
            # A started program's line is one write, which may land inside
            # another case's printf where the C runtime writes an unbuffered
            # stream a character at a time (Windows).
            started = [f"{other} started program\n" for other in SEVERAL]
            check(started[SEVERAL.index(name)] in output, f"{row}: {name} lacks its program's line: {output!r}")
            for line in started:
                output = output.replace(line, "")
            own = [line for line in output.splitlines() if line.startswith(name + " ")]
            check(own == marked_lines(name), f"{row}: {name} has its lines {own}")
        check("several_" not in err, f"{row}: a case's line on standard error: {err}")


def check_more_than_a_pipe(command):
    status, out, err = run(command, ["--exact", LARGE, "--show-output", "--format", "json"])
    check(status == 0, f"large: exit status {status}, stderr: {err}")
    output = json_outputs("large", out).get(LARGE, "")
    check(output == LARGE_OUTPUT, f"large: {len(output)} bytes of output, not {len(LARGE_OUTPUT)}")


def check_buffered_more_than_a_pipe(command):
    status, out, err = run(command, ["--exact", BUFFERED, "--show-output", "--format", "json"])
    check(status == 0, f"buffered: exit status {status}, stderr: {err}")
    output = json_outputs("buffered", out).get(BUFFERED, "")
    check(output == BUFFERED_OUTPUT, f"buffered: {len(output)} bytes of output, not {len(BUFFERED_OUTPUT)}")


def check_abort(command):
    status, out, err = run(command, ["--exact", "prints_then_aborts", "--format", "json"])
    check(status == 101, f"abort: exit status {status}, stderr: {err}")
    output = json_outputs("abort", out).get("prints_then_aborts", "")
    check(output == "printed before the abort\n", f"abort: output {output!r}")


def check_abort_beside_a_flood(command):
    arguments = ["--exact", "floods_as_another_aborts", "aborts_as_another_floods", "--test-threads", "2"]
    try:
        status, out, err = run(command, arguments, timeout=60)
    except subprocess.TimeoutExpired:
        check(False, "abort beside a flood: the run did not end within 60 s")
        return
    check(status == 101, f"abort beside a flood: exit status {status}, stderr: {err}")
    check("aborts_as_another_floods" in out, f"abort beside a flood: no report of the abort:\n{out[-2000:]}")


def check_no_capture(command):
    status, out, err = run(command, ["--exact", FAILING, PASSING, "--test-threads", "1", "--no-capture"])
    check(status == 101, f"--no-capture: exit status {status}")
    for text in ["2 printf", "4 write to descriptor 1", "5 started program"] + PASSING_OUTPUT.splitlines():
        check(text in out, f"--no-capture: {text!r} not on standard output:\n{out}")
    check("3 fprintf to stderr" in err and "6 stream after" in err, f"--no-capture: standard error {err!r}")


def check_descriptors_after_the_run(command):
    status, out, err = run(command, ["--exact", PASSING], {"DESCRIPTOR_OUTPUT_AFTER_THE_RUN": "1"})
    check(status == 0, f"after the run: exit status {status}")
    check(out.endswith("descriptor 1 after the run\n") and PASSING_OUTPUT.splitlines()[0] not in out,
          f"after the run: standard output {out!r}")
    check(err == "descriptor 2 after the run\n", f"after the run: standard error {err!r}")


def main():
    arguments = sys.argv[1:]
    command = []
    if arguments[:1] == ["--emulator"]:
        command = [arguments[1]]
        arguments = arguments[2:]
    command.append(arguments[0])
    check_one_case_at_a_time(command)
    check_several_cases_at_once(command)
    check_more_than_a_pipe(command)
    check_buffered_more_than_a_pipe(command)
    check_abort(command)
    check_abort_beside_a_flood(command)
    check_no_capture(command)
    check_descriptors_after_the_run(command)
    for failure in failures:
        print(failure)
    print(f"{len(failures)} problem(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
