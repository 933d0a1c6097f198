#!/usr/bin/env python3
"""Floods capture_bound_suite and checks what a case keeps of its output:
the first 4 MiB, a line saying how many bytes were left out, and the last
4 MiB (which hold the failure report), the same in the pretty, JSON and
JUnit reports, in-process (through the streams and at descriptor 1, with
one thread and with eight cases sharing a flood) and with a process per
case; and that the suite's peak resident size (the kernel's count from
wait4, never a time) stays below a bound that does not grow with the
flood.

    check_capture_bound.py [--emulator PROGRAM] [--no-peak REASON] SUITE
"""

import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

HEAD = 4 << 20
TAIL = 4 << 20
FLOOD = 256 << 20
LINE = 16
CAP = HEAD + TAIL


def peak_bound(cases):
    """What a run may hold on top of the suite itself when `cases` cases
    keep a flood: the kept text of each and a copy of it, a few copies of
    one that a report makes (the JSON escape, the XML document), and the
    chunks being read. Keeping the whole flood took three times its size
    and more (768 MiB here for one case, 2.6 GiB with eight)."""
    return cases * 2 * CAP + 4 * CAP + (64 << 20)


# The last bytes a flooded case writes: its failure report, whole.
FAILURE_REPORT = re.compile(r"\nthread '\w+' \(\d+\) panicked at [^\n]+:\d+:\d+:\nfailed after the flood\n"
                            r"note: run with `HARNESS_BACKTRACE=1` environment variable to display a backtrace\n")
MARKER = re.compile(r"\[\.\.\. (\d+) bytes of output left out \.\.\.\]\n")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def flood_line(number):
    return "f%014d\n" % number


def flood_bytes(begin, end):
    """Bytes [begin, end) of the flood, begin and end on line boundaries."""
    return "".join(flood_line(number) for number in range(begin // LINE, end // LINE))


def run(command, arguments, extra):
    env = {name: value for name, value in os.environ.items()
           if not name.startswith("HARNESS_") and name != "XML_OUTPUT_FILE"}
    env.update(extra, HARNESS_UNSTABLE="1", WINEDEBUG="-all", CAPTURE_BOUND_MIB=str(FLOOD >> 20))
    child = subprocess.Popen(command + ["-Z", "unstable-options"] + arguments, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = child.communicate(timeout=600)
    return child.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")


def run_measured(command, arguments, extra):
    """Like run, with the child's peak resident size in bytes."""
    env = {name: value for name, value in os.environ.items()
           if not name.startswith("HARNESS_") and name != "XML_OUTPUT_FILE"}
    env.update(extra, HARNESS_UNSTABLE="1", CAPTURE_BOUND_MIB=str(FLOOD >> 20))
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(command + ["-Z", "unstable-options"] + arguments, env=env,
                                 stdout=null, stderr=null)
        _, status, usage = os.wait4(child.pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss * 1024  # KiB on Linux


def check_kept(text, what):
    """The kept text of a flooded case: head, left-out line, tail."""
    if not check(text.startswith(flood_bytes(0, HEAD)), f"{what}: the head is not the flood's first {HEAD} bytes"):
        return
    marker = MARKER.match(text, HEAD)
    if not check(marker is not None, f"{what}: no left-out line after the head: {text[HEAD:HEAD + 80]!r}"):
        return
    tail = text[marker.end():]
    check(len(tail.encode()) == TAIL, f"{what}: a tail of {len(tail.encode())} bytes, not {TAIL}")
    report = tail.find("\nthread '")
    if not check(report > 0 and FAILURE_REPORT.fullmatch(tail[report:]) is not None,
                 f"{what}: the tail does not end with the failure report: {tail[-300:]!r}"):
        return
    # The tail starts inside a line: the flood's bytes up to the report.
    kept_flood = tail[:report]
    expected = flood_bytes(FLOOD - (len(kept_flood) // LINE + 1) * LINE, FLOOD)[-len(kept_flood):]
    check(kept_flood == expected, f"{what}: the tail is not the flood's last bytes")
    left_out = int(marker.group(1))
    check(left_out == FLOOD - HEAD - len(kept_flood),
          f"{what}: says {left_out} bytes were left out, not {FLOOD - HEAD - len(kept_flood)}")


def pretty_output(out, name):
    start = out.find(f"---- {name} stdout ----\n")
    end = out.find("\n\nfailures:\n    ", start)
    if not check(start >= 0 and end > start, f"{name}: no output block in the pretty report"):
        return ""
    return out[start + len(f"---- {name} stdout ----\n"):end]


def json_output(out, name):
    for line in out.splitlines():
        event = json.loads(line)
        if event.get("name") == name and event.get("event") == "failed":
            return event.get("stdout", "")
    check(False, f"{name}: no failed event in the JSON stream")
    return ""


def junit_output(out, name):
    document = ElementTree.fromstring(out)
    for case in document.iter("testcase"):
        if case.get("name") == name:
            system_out = case.find("system-out")
            if check(system_out is not None, f"{name}: no system-out in the JUnit document"):
                return system_out.text or ""
    check(False, f"{name}: no testcase in the JUnit document")
    return ""


READERS = {"pretty": ([], pretty_output), "json": (["--format", "json"], json_output),
           "junit": (["--format", "junit"], junit_output)}

# (what, arguments, environment, the flooded case, the cases that keep the flood)
RUNS = [
    ("through the streams", ["--exact", "floods_the_streams_then_fails"], {}, "floods_the_streams_then_fails", 1),
    ("at descriptor 1", ["--exact", "floods_the_descriptor_then_fails"], {}, "floods_the_descriptor_then_fails", 1),
    ("shared by eight cases", ["shared_flood", "--test-threads", "8"], {}, "shared_flood_0_writes", 8),
    ("in a process of its own", ["--exact", "floods_the_streams_then_fails"], {"HARNESS_PROCESS_PER_CASE": "1"},
     "floods_the_streams_then_fails", 1),
]


def main():
    arguments = sys.argv[1:]
    emulator = []
    no_peak = None
    while arguments and arguments[0].startswith("--"):
        if arguments[0] == "--emulator":
            emulator = [arguments[1]]
        elif arguments[0] == "--no-peak":
            no_peak = arguments[1]
        arguments = arguments[2:]
    suite = emulator + [arguments[0]]

    # First, while this process is small: a child's peak counts the pages
    # it shared with this process before it started the suite.
    if no_peak:
        print(f"peak resident size not checked: {no_peak}")
    else:
        for what, run_arguments, extra, _, cases in RUNS:
            for format_name, (format_arguments, _) in READERS.items():
                status, peak = run_measured(suite, run_arguments + format_arguments, extra)
                print(f"{what}, {format_name}: peak resident size {peak >> 20} MiB for a flood of {FLOOD >> 20} MiB")
                check(status == 101, f"{what}, {format_name}: status {status}, not 101")
                check(peak < peak_bound(cases), f"{what}, {format_name}: a peak of {peak >> 20} MiB, "
                                                f"more than {peak_bound(cases) >> 20} MiB")

    for what, run_arguments, extra, flooded, _ in RUNS:
        for format_name, (format_arguments, read) in READERS.items():
            status, out, err = run(suite, run_arguments + format_arguments, extra)
            check(status == 101, f"{what}, {format_name}: status {status}, not 101: {err[-500:]}")
            check_kept(read(out, flooded), f"{what}, {format_name}")
        if what == "shared by eight cases":
            # The cases that ran meanwhile keep their part of the flood too:
            # its first bytes as their head.
            status, out, err = run(suite, run_arguments + ["--format", "json", "--show-output"], extra)
            for line in out.splitlines():
                event = json.loads(line)
                if event.get("event") == "ok":
                    check(MARKER.search(event.get("stdout", "")) is not None,
                          f"{what}: {event['name']} kept no left-out line")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
