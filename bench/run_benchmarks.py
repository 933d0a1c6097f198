#!/usr/bin/env python3
"""Runs every benchmark and prints each figure with its floor and ratio.

Usage: run_benchmarks.py BIN_DIR [--quick] [--only NAME] [--markdown FILE]

Whole commands are timed with hyperfine, in rounds that alternate which
command goes first, so that a change in the machine's load hits the figure
and its floor alike. A figure is the median over all runs; its ratio is the
median of the per-round ratios of medians. The load average is printed at
the start and the end, as every figure depends on it.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


def hyperfine_round(commands, runs, warmup, env, prepares=None):
    # hyperfine takes either one --prepare for all commands or one each, in
    # the commands' order; a prepare is not timed.
    prepare_options = [option for prepare in prepares or [] for option in ("--prepare", prepare)]
    with tempfile.NamedTemporaryFile(suffix=".json") as export:
        # hyperfine's warnings about noise say what the rounds are there for;
        # its errors are shown.
        run = subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", str(warmup), "--runs", str(runs),
                              "--export-json", export.name, *prepare_options, *commands],
                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if run.returncode != 0:
            sys.exit(f"hyperfine failed:\n{run.stderr}")
        with open(export.name, encoding="utf-8") as f:
            results = json.load(f)["results"]
    return [result["times"] for result in results]


def compare(commands, rounds, runs, warmup=1, env=None, prepares=None):
    """Times each command in `rounds` alternating rounds of `runs` runs,
    each run after its command's untimed prepare command, when `prepares`
    gives one per command. Returns, per command, all its times; and per
    command, the per-round ratios of its median to the first command's (the
    floor's) median."""
    times = [[] for _ in commands]
    ratios = [[] for _ in commands]
    for round_number in range(rounds):
        order = list(range(len(commands)))
        if round_number % 2:
            order.reverse()
        measured = hyperfine_round([commands[i] for i in order], runs, warmup, env,
                                   [prepares[i] for i in order] if prepares else None)
        by_command = {index: measured[position] for position, index in enumerate(order)}
        floor_median = statistics.median(by_command[0])
        for index in range(len(commands)):
            times[index].extend(by_command[index])
            ratios[index].append(statistics.median(by_command[index]) / floor_median)
    return times, ratios


class report:
    def __init__(self):
        self.rows = []

    def figure(self, what, times, floor_name, floor_times, ratios, target):
        ms = [t * 1000 for t in times]
        floor_ms = statistics.median(floor_times) * 1000
        ratio = statistics.median(ratios)
        line = (f"{what}: median {statistics.median(ms):.2f} ms (min {min(ms):.2f}, max {max(ms):.2f}); "
                f"{floor_name} {floor_ms:.2f} ms; ratio {ratio:.2f}x (rounds {min(ratios):.2f}-{max(ratios):.2f})"
                f"; target {target}")
        print(line, flush=True)
        self.rows.append((what, f"{statistics.median(ms):.2f}", f"{min(ms):.2f}", f"{max(ms):.2f}",
                          f"{floor_name} {floor_ms:.2f}", f"{ratio:.2f}x", target))

    def counted(self, what, value, target):
        print(f"{what}: {value}; target {target}", flush=True)
        self.rows.append((what, value, "", "", "", "", target))

    def text(self, what, value):
        print(f"{what}: {value}", flush=True)
        self.rows.append((what, value, "", "", "", "", ""))

    def markdown(self):
        lines = ["| what | median ms | min ms | max ms | floor (median ms) | ratio | target |",
                 "|---|---|---|---|---|---|---|"]
        lines += ["| " + " | ".join(row) + " |" for row in self.rows]
        return "\n".join(lines) + "\n"


def load_average():
    try:
        return " ".join(f"{value:.2f}" for value in os.getloadavg())
    except OSError:
        return "unknown"


def key_values(command):
    """Runs a benchmark program that prints "key value" pairs; returns them."""
    words = subprocess.run(command, capture_output=True, text=True, check=True).stdout.split()
    return dict(zip(words[::2], words[1::2]))


def empty_home_env(home):
    env = dict(os.environ)
    env.update(HOME=home, USERPROFILE=home, ZET_HOME=os.path.join(home, ".zet"))
    return env


def longest_case(suite):
    """The name and time of the suite's longest case, from its JSON report."""
    env = dict(os.environ, HARNESS_UNSTABLE="1")
    out = subprocess.run([suite, "-Z", "unstable-options", "--format", "json", "--report-time"],
                         env=env, capture_output=True, text=True, check=True).stdout
    times = []
    for line in out.splitlines():
        event = json.loads(line)
        if event.get("type") == "test" and "exec_time" in event:
            times.append((event["exec_time"], event["name"]))
    return max(times)[1]


def ctest_project(scratch, suite):
    """A CMake project whose tests are the suite's cases, one per test,
    through the project's harness_discover_tests; configured, and its cases
    listed once (by a first ctest run), so that a timed run only runs them."""
    cmake_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake")
    source = os.path.join(scratch, "source")
    build = os.path.join(scratch, "build")
    os.mkdir(source)
    with open(os.path.join(source, "CMakeLists.txt"), "w", encoding="utf-8") as out:
        out.write(f"""cmake_minimum_required(VERSION 3.20)
project(cases_under_ctest NONE)
enable_testing()
include([==[{os.path.abspath(cmake_dir)}/harness_discover_tests.cmake]==])
add_executable(suite IMPORTED)
set_target_properties(suite PROPERTIES IMPORTED_LOCATION [==[{suite}]==])
harness_discover_tests(suite)
""")
    subprocess.run(["cmake", "-S", source, "-B", build], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["ctest", "--test-dir", build, "-j2"], check=True, stdout=subprocess.DEVNULL)
    return build


# The compile benchmark's case files, generated for each framework: one
# case with one check, and 100 cases of 10 equality checks each. Only the
# case file is compiled (-c), as each file of a suite split over many is.
COMPILE_FRAMEWORKS = {
    "harness": ('#include "harness/case.hpp"\n#include "harness/checks.hpp"\n',
                "HARNESS_CASE(case_{n}) {{\n", "    HARNESS_CHECK_EQUAL(value + {k}, {total});\n"),
    "doctest": ("#include <doctest/doctest.h>\n", 'TEST_CASE("case_{n}") {{\n', "    CHECK_EQ(value + {k}, {total});\n"),
    "GoogleTest": ("#include <gtest/gtest.h>\n", "TEST(cases, case_{n}) {{\n",
                   "    EXPECT_EQ(value + {k}, {total});\n"),
}


def case_file(framework, cases, checks_per_case):
    head, case, check = COMPILE_FRAMEWORKS[framework]
    text = [head]
    for n in range(cases):
        text.append(case.format(n=n))
        text.append(f"    const int value = {n};\n")
        text += [check.format(k=k, total=n + k) for k in range(checks_per_case)]
        text.append("}\n")
    return "".join(text)


def compile_benchmark(out, scratch, rounds, quick):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    include = os.path.join(root, "harness", "include")
    compilers = [c for c in ("g++", "clang++-16", "clang++") if shutil.which(c)]
    # One clang is enough: the versioned one when it is there.
    if "clang++-16" in compilers and "clang++" in compilers:
        compilers.remove("clang++")
    if not os.path.exists("/usr/include/doctest/doctest.h"):
        out.text("compile", "doctest is missing: tools/setup.sh --bench installs doctest-dev")
        return
    for size, cases, checks, target in (("one case with one check", 1, 1, "<= 1.5x doctest"),
                                         ("100 cases with 1,000 equality checks", 100, 10, "<= 0.6x doctest")):
        sources = {}
        for framework in COMPILE_FRAMEWORKS:
            sources[framework] = os.path.join(scratch, f"{framework}_{cases}.cpp")
            with open(sources[framework], "w", encoding="utf-8") as f:
                f.write(case_file(framework, cases, checks))
        for compiler in compilers:
            for level in ("-O0", "-O2"):
                commands = [f"{compiler} -std=c++20 {level} -I{include} -c {sources[framework]} "
                            f"-o {os.path.join(scratch, framework + '.o')}" for framework in COMPILE_FRAMEWORKS]
                # doctest first: the ratios are against it.
                order = ["doctest", "harness", "GoogleTest"]
                keyed = dict(zip(COMPILE_FRAMEWORKS, commands))
                times, ratios = compare([keyed[f] for f in order], rounds, 1 if quick else 3, 1)
                what = f"compiling {size}, {compiler} {level}"
                out.figure(what, times[1], "doctest", times[0], ratios[1], target)
                out.figure("  the same on GoogleTest", times[2], "doctest", times[0], ratios[2], "reported")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin")
    parser.add_argument("--quick", action="store_true", help="fewer rounds, for a smoke run")
    parser.add_argument("--markdown", help="also write the figures as a Markdown table here")
    parser.add_argument("--only", help="run only the benchmarks whose name contains this")
    args = parser.parse_args()
    # Only the memory figures are not timed.
    if shutil.which("hyperfine") is None and args.only != "captured":
        sys.exit("hyperfine is missing: tools/setup.sh --bench installs it")
    rounds = 5 if args.quick else 10
    b = lambda name: os.path.join(args.bin, name)
    out = report()
    selected = lambda name: args.only is None or args.only in name
    print(f"load average at the start: {load_average()}", flush=True)

    if selected("poll"):
        fields = key_values([b("bench_poll_latency"), b("kiv"), "50" if args.quick else "200"])
        out.text("kiv send -> waiting kiv poll",
                 f"p50 {fields['latency_p50_ms']} ms, p99 {fields['latency_p99_ms']} ms over {fields['sends']} "
                 f"sends; send itself {fields['send_median_ms']} ms; ratio {fields['ratio']}x "
                 f"(target p50 < 5 ms, p99 < 25 ms)")

    if selected("start-up"):
        with tempfile.TemporaryDirectory() as home:
            times, ratios = compare([b("bench_exit_at_once"), f"{b('kiv')} list"], rounds, 30, 5,
                                    empty_home_env(home))
        out.figure("kiv list in an empty home", times[1], "C program that exits at once", times[0], ratios[1],
                   "<= 1.1x")
        # A suite running one trivial case in its own process, and a case's
        # own process as a run of cases in processes of their own starts it:
        # the arguments that name its case and its result file, a file that
        # does not exist yet. The file lies in a directory of this script's
        # and is removed before each run, untimed: a run never hands a case
        # a file that is already there, and on ext4 writing over one costs
        # a flush of its new bytes at close (the file system's guard for
        # files replaced by truncating them), which a run never pays.
        suite = b("bench_thousand_own_process")
        with tempfile.TemporaryDirectory() as results:
            result_path = os.path.join(results, "0.result")
            times, ratios = compare([b("bench_exit_at_once"), f"{b('bench_thousand_harness')} --exact case_00001",
                                     f"{suite} --harness-case-process case_00001 {result_path.encode().hex()} --"],
                                    rounds, 30, 5, prepares=["true", "true", f"rm -f {result_path}"])
        out.figure("a suite running one trivial case (--exact)", times[1], "C program that exits at once", times[0],
                   ratios[1], "<= 2x")
        out.figure("  one case's own process, as its run starts it", times[2], "C program that exits at once",
                   times[0], ratios[2], "<= 1.5x")

    if selected("trivial"):
        times, ratios = compare([f"{b('bench_thread_loop')} 10000", b("bench_trivial_harness"),
                                 b("bench_trivial_gtest")], rounds, 3)
        out.figure("10,000 trivial cases on the harness", times[1], "thread create+join x10,000", times[0],
                   ratios[1], "<= 1.2x")
        gtest_ratio = [h / g for h, g in zip(ratios[1], ratios[2])]
        out.figure("  the same on GoogleTest", times[2], "thread create+join x10,000", times[0], ratios[2],
                   f"reported: harness/GoogleTest {statistics.median(gtest_ratio):.2f}x")

    if selected("spawning"):
        times, ratios = compare([b("bench_spawning_gtest"), b("bench_spawning_harness")], rounds, 3)
        out.figure("200 cases each starting a process", times[1], "GoogleTest, same cases", times[0], ratios[1],
                   "<= 0.55x")
        # The floor: the same 200 starts with both pipes drained, from as
        # many threads as the suite runs cases on.
        times, ratios = compare([f"{b('bench_spawn_loop')} {b('bench_exit_at_once')} 200 2 pipes",
                                 f"{b('bench_spawning_harness')} --test-threads 2"], rounds, 3)
        out.figure("200 cases each starting a process, 2 threads", times[1],
                   "posix_spawn+wait x200 with both pipes, 2 threads", times[0], ratios[1], "<= 1.1x")

    if selected("own-process"):
        with tempfile.TemporaryDirectory() as scratch:
            ctest_build = ctest_project(scratch, os.path.abspath(b("bench_thousand_harness")))
            times, ratios = compare([f"ctest --test-dir {ctest_build} -j2 --quiet",
                                     f"{b('bench_thousand_own_process')} --test-threads 2",
                                     f"{b('bench_thousand_harness')} --test-threads 2"], 3, 1 if args.quick else 2,
                                    0 if args.quick else 1)
        out.figure("1,000 trivial cases, each in a process of its own, 2 threads", times[1],
                   "ctest -j2, one test per case", times[0], ratios[1], "<= 0.5x")
        out.figure("  the same cases in the suite's process, 2 threads", times[2], "ctest -j2, one test per case",
                   times[0], ratios[2], "reported")
        # The floor: as many starts of the C program from two threads.
        times, ratios = compare([f"{b('bench_spawn_loop')} {b('bench_exit_at_once')} 1000 2",
                                 f"{b('bench_thousand_own_process')} --test-threads 2"],
                                3, 1 if args.quick else 2, 0 if args.quick else 1)
        out.figure("1,000 trivial cases, each in a process of its own, 2 threads", times[1],
                   "posix_spawn+wait x1,000 of the C program, 2 threads", times[0], ratios[1], "<= 2x")

    if selected("compile"):
        with tempfile.TemporaryDirectory() as scratch:
            compile_benchmark(out, scratch, 3 if args.quick else 5, args.quick)

    if selected("flood"):
        kib = str(256 * 1024)
        drain = b("bench_flood_drain")
        times, ratios = compare([f"{drain} cat {b('child_flood')} {kib}", f"{drain} runner {b('child_flood')} {kib}"],
                                rounds, 1, 1)
        out.figure("256 MiB to each stream, through the runner", times[1],
                   "both pipes copied by cat into files on /dev/shm", times[0], ratios[1], "<= 1.1x")
        fields = key_values([drain, "runner", b("child_flood"), kib])
        captured, rss = float(fields["captured_mib"]), float(fields["peak_rss_mib"])
        out.text("  peak memory of that run",
                 f"{rss:.0f} MiB for {captured:.0f} MiB captured ({rss / captured:.3f}x; target <= 1.1x)")

    if selected("captured"):
        # The peak resident size of a suite whose one failing case writes
        # 1 GiB (a quick run: 256 MiB), against the 8 MiB a case keeps of
        # its output; and the same suite with a case that writes nothing
        # to keep, its floor. Memory, not time: one run each.
        mib = 256 if args.quick else 1024
        cap_mib = 8
        suite = b("bench_capture_flood")
        for what, arguments, extra in [
                ("through the streams", ["--exact", "floods_the_streams_then_fails"], {}),
                ("  --format json", ["--exact", "floods_the_streams_then_fails", "--format", "json"], {}),
                ("  --format junit", ["--exact", "floods_the_streams_then_fails", "--format", "junit"], {}),
                ("  at descriptor 1", ["--exact", "floods_the_descriptor_then_fails"], {}),
                ("  shared by 8 cases at --test-threads 8", ["shared_flood", "--test-threads", "8"], {}),
                ("  in a process of its own", ["--exact", "floods_the_streams_then_fails"],
                 {"HARNESS_PROCESS_PER_CASE": "1"})]:
            peaks = {}
            for size in (0, mib):
                env = dict(os.environ, HARNESS_UNSTABLE="1", CAPTURE_BOUND_MIB=str(size), **extra)
                with open(os.devnull, "wb") as null:
                    child = subprocess.Popen([suite, "-Z", "unstable-options"] + arguments, env=env,
                                             stdout=null, stderr=null)
                    _, _, usage = os.wait4(child.pid, 0)
                peaks[size] = usage.ru_maxrss / 1024
            out.text(f"captured {mib} MiB flood, {what.strip()}" if not what.startswith(" ") else what,
                     f"peak {peaks[mib]:.0f} MiB ({peaks[mib] / cap_mib:.2f}x the {cap_mib} MiB cap; "
                     f"{(peaks[mib] - peaks[0]) / cap_mib:.2f}x over the {peaks[0]:.0f} MiB of an empty flood); "
                     f"target <= 8x the cap + 64 MiB per case that keeps it")

    if selected("send-sync"):
        # A send that waits until its message is on the disk, against the
        # same kiv linked without its syncing (bench_kiv_unsynced), sends of
        # the two alternating; the program names the file system it ran on.
        fields = key_values([b("bench_send_sync"), b("kiv"), "50" if args.quick else "200"])
        out.text("kiv send, synced to disk",
                 f"median {fields['send_sync_median_ms']} ms (p99 {fields['send_sync_p99_ms']}, min "
                 f"{fields['send_sync_min_ms']}, max {fields['send_sync_max_ms']}) over {fields['sends']} sends; "
                 f"unsynced floor {fields['send_median_ms']} ms (p99 {fields['send_p99_ms']}); ratio "
                 f"{fields['ratio']}x on {fields['filesystem']} ({fields['device']}); reported, no target")

    if selected("suite"):
        suite = b("handoff_integration")
        longest = longest_case(suite)
        for threads in ("2", "16"):
            times, ratios = compare([f"{suite} --exact {longest}", f"{suite} --test-threads {threads}"],
                                    5 if args.quick else 6, 2, 0)
            out.figure(f"the suite's default run, {threads} threads", times[1], f"its longest case ({longest})",
                       times[0], ratios[1], "<= 1.05x")

    if selected("micro"):
        for program in ("process_bench", "text_bench"):
            if not os.path.exists(b(program)):
                out.text(program, "not built: Google Benchmark is missing (see the configure output)")
                continue
            result = subprocess.run([b(program), "--benchmark_format=json"], capture_output=True, text=True,
                                    check=True)
            for entry in json.loads(result.stdout)["benchmarks"]:
                speed = entry.get("bytes_per_second")
                value = f"{entry['real_time']:.3f} {entry['time_unit']}" + (
                    f", {speed / 1e6:.0f} MB/s" if speed else "")
                out.text(f"{program} {entry['name']}", value)

    if selected("fuzz"):
        # Executions of each libFuzzer target in a fixed time, two at a time
        # as tools/fuzz.sh runs them; the quick run takes a quarter of the
        # time and scales the counts up.
        seconds = 30 if args.quick else 120
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        run = subprocess.run([os.path.join(root, "tools", "fuzz.sh")], capture_output=True, text=True,
                             env=dict(os.environ, FUZZ_SECONDS=str(seconds), FUZZ_RUNS="1000000000"))
        counted = False
        for line in run.stdout.splitlines():
            fields = line.split()
            if len(fields) >= 5 and fields[1].isdigit():
                executions = int(fields[1]) * 120 // seconds
                scaled = "" if seconds == 120 else f" (x{120 // seconds} from {seconds} s)"
                out.counted(f"libFuzzer {fields[0]}", f"{executions / 1e6:.2f}M executions in 120 s{scaled}, "
                            f"{executions / 1e6:.2f}x the target", ">= 1M in 120 s, two at a time")
                counted = True
        if not counted or run.returncode != 0:
            out.text("libFuzzer", "the fuzz run failed:\n" + run.stdout[-2000:] + run.stderr[-2000:])

    print(f"load average at the end: {load_average()}", flush=True)
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as f:
            f.write(out.markdown())


if __name__ == "__main__":
    main()
