#!/usr/bin/env python3
"""Runs a suite of four cases (passing, writing output, should-fail,
ignored) for many rounds of HARNESS_REPEAT and checks that its peak
resident size does not grow with the rounds: a repeated run keeps what its
reports show, not every result of every round. The peak comes from the
kernel (wait4's rusage of the child), never from timing.

    check_repeat_memory.py PROGRAM
"""

import os
import subprocess
import sys

CASES = ["adds_numbers", "writes_output", "must_fail", "ignored_with_reason"]
# Keeping every result took about 3 KiB a round (300 MiB at 100,000
# rounds); what a repeated run keeps now does not depend on the rounds.
ALLOWED_GROWTH_KIB = 32 * 1024


def peak_kib(program, rounds):
    env = {k: v for k, v in os.environ.items() if not k.startswith("HARNESS_") and k != "XML_OUTPUT_FILE"}
    env["HARNESS_REPEAT"] = str(rounds)
    child = subprocess.Popen([program] + CASES, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    # Read stderr to its end before waiting: a full pipe would stall it.
    err = child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        print(f"FAIL: {rounds} rounds ended with status {child.returncode}: {err.decode(errors='replace')}")
        sys.exit(1)
    return usage.ru_maxrss  # KiB on Linux


def main():
    program = sys.argv[1]
    few = peak_kib(program, 1000)
    many = peak_kib(program, 100000)
    print(f"peak resident size: {few} KiB at 1,000 rounds, {many} KiB at 100,000 rounds")
    if many - few > ALLOWED_GROWTH_KIB:
        print(f"FAIL: the peak grew by {many - few} KiB over 99,000 more rounds (allowed {ALLOWED_GROWTH_KIB})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
