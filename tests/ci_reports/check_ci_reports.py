#!/usr/bin/env python3
"""Runs ci_suite the ways CI systems run a suite and reads what each one
reads back with its own kind of reader:

- GitHub Actions (GITHUB_ACTIONS=true): one ::error workflow command per
  failed case on standard error, at the failed check's line and column,
  whose message decodes whole; nothing without the variable, and standard
  output the same either way but for the lines that stop the runner's
  reading of commands and resume it around each annotation, so that
  commands forged in text the run passes on (FORGING_SUITE) are not read.
- The XML output file, read with junitparser: positions, timestamp,
  hostname, failure messages, captured output, skip reasons.
- Bazel: a file per failed case under TEST_UNDECLARED_OUTPUTS_DIR, never
  over a name that is taken (a case's own file, a link); fail
  fast through TESTBRIDGE_TEST_RUNNER_FAIL_FAST; the infrastructure
  failure file when the run cannot start.
- The reproduction line: for a case whose name holds what a shell acts
  on, the line the run printed, given to the platform's shell as a user
  pastes it (sh -c; cmd.exe reading it as typed, under the emulator),
  runs that one case, with the variables the line sets.
- Hostile text: hostile_suite's names, messages, skip reason and output
  hold every byte an XML or JSON document or a workflow command cannot
  hold as it is; the XML output file, the JUnit document (--format junit)
  and the JSON stream and listing must still parse (Python's expat and
  json, xmllint), and read back as the lossy text with what XML cannot hold
  as U+FFFD; the GitHub annotation's title and message decode to the bytes.

The cases run in processes of their own, so that the crash is one result
among the others.

    check_ci_reports.py [--emulator PROGRAM] SUITE SUITE_SOURCE HOSTILE_SUITE FORGING_SUITE
"""

import datetime
import json
import os
import re
import socket
import subprocess
import sys
import shutil
import tempfile
import xml.etree.ElementTree as ElementTree

import junitparser

failures = []


def check(condition, label, message):
    if not condition:
        failures.append(f"{label}: {message}")
    return condition


CI_VARIABLES = ("GITHUB_ACTIONS", "GITHUB_WORKSPACE", "XML_OUTPUT_FILE", "TEST_UNDECLARED_OUTPUTS_DIR",
                "TESTBRIDGE_TEST_RUNNER_FAIL_FAST", "TEST_INFRASTRUCTURE_FAILURE_FILE")


def without_ci_variables():
    return {key: value for key, value in os.environ.items() if key not in CI_VARIABLES}


def run(command, arguments, extra, cwd=None, merged=False):
    """The status, standard output and standard error; with `merged`, both
    streams in the one pipe, in the order the suite wrote them."""
    env = without_ci_variables()
    env.update({"HARNESS_PROCESS_PER_CASE": "1", "HARNESS_TEST_THREADS": "1"})
    env.update(extra)
    done = subprocess.run(command + arguments, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT if merged else subprocess.PIPE, timeout=300, cwd=cwd)
    return (done.returncode, done.stdout.decode("utf-8", "replace"),
            "" if merged else done.stderr.decode("utf-8", "replace"))


def process_per_case_prefix(command):
    """HARNESS_PROCESS_PER_CASE=1 as the reproduction line sets it: for
    cmd.exe under the emulator (a command of two words), or for sh."""
    return "set HARNESS_PROCESS_PER_CASE=1&& " if len(command) > 1 else "HARNESS_PROCESS_PER_CASE=1 "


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


def runner_commands(text):
    """The workflow commands the Actions runner would act on in `text`,
    read line by line as it reads them: from "::stop-commands::TOKEN" on,
    none until a line "::TOKEN::". Any line that starts with "::" (blanks
    before it allowed) counts, whatever its command; the stop and resume
    lines themselves are left out. A run that completes leaves the runner
    reading commands again, for what the step writes after it."""
    found = []
    stopped_until = None
    for line in text.splitlines():
        line = line.strip()
        if stopped_until is not None:
            if line == stopped_until:
                stopped_until = None
            continue
        if line.startswith("::stop-commands::"):
            stopped_until = "::" + line[len("::stop-commands::"):] + "::"
        elif line.startswith("::"):
            found.append(line)
    if stopped_until is not None:
        found.append("(commands still stopped at the end)")
    return found


CONTROL = re.compile(r"^::(stop-commands::[0-9a-f]+|[0-9a-f]+::)$")


def without_control_lines(text):
    return "".join(line for line in text.splitlines(keepends=True) if not CONTROL.match(line.rstrip("\n")))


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
    check(timeless(without_control_lines(out)) == timeless(plain_out), label,
          f"standard output changed beyond the lines that stop and resume commands:\n{out}\nrather than\n{plain_out}")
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


def check_github_forged_commands(forging):
    """Text the run passes on (a tool's words in a check's message, a
    failure's message, a case's output) holds workflow commands: the runner
    must act on none of them, and on each annotation."""
    label = "GitHub forged commands"
    titles = ["a_filled_value", "b_fail_message", "c_captured_output"]
    tokens = set()
    # The JUnit document's head leaves its line open: the runner reads a
    # command only at a line's start.
    json_format = ["-Z", "unstable-options", "--format", "json"]
    for arguments in ([], ["-q"], ["--show-output"], ["-Z", "unstable-options", "--format", "junit"], json_format):
        shown = " ".join(arguments) or "pretty"
        actions = {"GITHUB_ACTIONS": "true", "HARNESS_UNSTABLE": "1"}
        status, merged, _ = run(forging, arguments, actions, merged=True)
        check(status == 101, label, f"{shown}: status {status}")
        check("::error file=src/forged.cpp" in merged, label, f"{shown}: the forged text is not shown:\n{merged}")
        acted_on = runner_commands(merged)
        annotated = [properties.get("title") for kind, properties, _ in workflow_commands("\n".join(acted_on))
                     if kind == "error"]
        check(sorted(annotated) == titles and len(acted_on) == len(titles), label,
              f"{shown}: the runner acts on {acted_on}, not on the annotations of {titles} alone:\n{merged}")
        # Whatever order the runner reads the two streams in: standard
        # output alone holds no command it would act on, and standard error
        # nothing but the annotations.
        status, out, err = run(forging, arguments, actions)
        check(runner_commands(out) == [], label, f"{shown}: standard output alone: {runner_commands(out)}")
        check(sorted(properties.get("title") for _, properties, _ in workflow_commands(err)) == titles and
              len(err.splitlines()) == len(titles), label, f"{shown}: standard error holds more:\n{err}")
        if arguments == json_format:
            # Every control character is escaped in JSON: no text can start
            # a line, so the stream stays lines of JSON alone.
            try:
                for line in out.splitlines():
                    json.loads(line)
            except ValueError as error:
                check(False, label, f"{shown}: not lines of JSON ({error}):\n{out}")
            continue
        first = out.splitlines()[0] if out else ""
        if check(first.startswith("::stop-commands::"), label, f"{shown}: the run starts with {first!r}"):
            tokens.add(first[len("::stop-commands::"):])
    # A token per run, too long to guess; without the variable, no line of it.
    check(len(tokens) == 4 and all(len(token) >= 32 for token in tokens), label, f"tokens {tokens}")
    status, out, err = run(forging, [], {})
    check(without_control_lines(out) == out and "::" not in err, label,
          f"commands stopped without GITHUB_ACTIONS:\n{out}\n{err}")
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
                                               process_per_case_prefix(command), "--exact d_crashes"])):
            path = os.path.join(outputs, name)
            if not os.path.exists(path):
                continue
            with open(path, encoding="utf-8", errors="replace") as text:
                content = text.read()
            for part in holds:
                check(part in content, label, f"{name} lacks {part!r}:\n{content}")
        print(f"checked: {label}")


def check_files_at_names_that_are_not_text(command, windows):
    """A rerun file, the XML output file and the log file in a folder whose
    name a lossy or narrow conversion would change (POSIX: a byte that is
    not UTF-8; Windows: characters that no ANSI code page holds together)
    are the files the run uses, not dropped or written under another name."""
    label = "files at names that are not plain text"
    with tempfile.TemporaryDirectory() as parent:
        folder_name = "r\u03a9\u4e2dn" if windows else os.fsdecode(b"r\xffn")
        folder = os.path.join(parent, folder_name)
        os.mkdir(folder)
        rerun, xml, log = (os.path.join(folder, name) for name in ("earlier.json", "test.xml", "log"))
        with open(rerun, "w", encoding="utf-8") as report:
            report.write('{ "type": "test", "name": "b_fails_a_check", "event": "failed" }\n')
        status, out, err = run(command, ["--logfile", log], {"HARNESS_RERUN_FAILED": rerun, "XML_OUTPUT_FILE": xml})
        check(status == 101, label, f"status {status}: {out} {err}")
        check("running 1 test\n" in out, label, f"the rerun file was not used: {out} {err}")
        for what, path in (("XML output file", xml), ("log file", log)):
            if not check(os.path.exists(path), label, f"no {what} at its name: {os.listdir(folder)}"):
                continue
            with open(path, encoding="utf-8", errors="replace") as text:
                check("b_fails_a_check" in text.read(), label, f"the {what} does not name the case")
        check(os.listdir(parent) == [folder_name], label, f"written beside the folder: {os.listdir(parent)}")
    print(f"checked: {label}")


def check_outputs_keep_taken_names(command):
    """The cases write into the outputs directory too: a name that is taken
    (a case's own file, a link to a file outside, a link to nothing) is
    left as it is, and the report goes to the next numbered name."""
    label = "undeclared outputs, taken names"
    with tempfile.TemporaryDirectory() as parent:
        outputs = os.path.join(parent, "outputs")
        os.mkdir(outputs)
        victim = os.path.join(parent, "victim")
        nowhere = os.path.join(parent, "nowhere")
        with open(victim, "w", encoding="utf-8") as text:
            text.write("the victim's own\n")
        with open(os.path.join(outputs, "d_crashes.txt"), "w", encoding="utf-8") as text:
            text.write("the case's own\n")
        try:
            os.symlink(victim, os.path.join(outputs, "b_fails_a_check.txt"))
            os.symlink(nowhere, os.path.join(outputs, "b_fails_a_check-2.txt"))
            links = True
        except OSError as error:
            print(f"{label}: no links here ({error}); only a file the case wrote is tried")
            links = False
        status, out, err = run(command, [], {"TEST_UNDECLARED_OUTPUTS_DIR": outputs})
        check(status == 101, label, f"status {status}: {out} {err}")
        reports = {"b_fails_a_check-3.txt" if links else "b_fails_a_check.txt": "--exact b_fails_a_check",
                   "d_crashes-2.txt": "--exact d_crashes"}
        expected = sorted(list(reports) + ["d_crashes.txt"] +
                          (["b_fails_a_check.txt", "b_fails_a_check-2.txt"] if links else []))
        names = sorted(os.listdir(outputs))
        check(names == expected, label, f"files {names}, not {expected}")
        with open(victim, encoding="utf-8") as text:
            check(text.read() == "the victim's own\n", label, "the link's target was written")
        check(not os.path.lexists(nowhere), label, "the dangling link's target was made")
        with open(os.path.join(outputs, "d_crashes.txt"), encoding="utf-8") as text:
            check(text.read() == "the case's own\n", label, "the case's own file was overwritten")
        if links:
            check(os.path.islink(os.path.join(outputs, "b_fails_a_check.txt")) and
                  os.path.islink(os.path.join(outputs, "b_fails_a_check-2.txt")), label, "a link was replaced")
        for name, part in reports.items():
            path = os.path.join(outputs, name)
            if check(os.path.isfile(path) and not os.path.islink(path), label, f"no report in {name}"):
                with open(path, encoding="utf-8", errors="replace") as text:
                    content = text.read()
                check(part in content, label, f"{name} lacks {part!r}:\n{content}")

        # Only a taken name moves on to the next: any other reason the file
        # cannot be made is the run's error, for the name first tried.
        missing = os.path.join(parent, "missing")
        status, out, err = run(command, ["b_fails_a_check"], {"TEST_UNDECLARED_OUTPUTS_DIR": missing})
        # Under wine the name is joined with the Windows separator.
        named = re.search(r"cannot create the case's output file `(.*)`", err)
        check(status == 101 and named is not None and
              named.group(1).replace("\\", "/") == os.path.join(missing, "b_fails_a_check.txt"), label,
              f"missing directory: {status} {err}")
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


# Every C0 control, DEL, line ends alone and together, the two characters
# XML forbids, encoded surrogates, stray continuation bytes, overlong forms,
# truncated and out-of-range sequences, what CDATA sections and attributes
# must escape; then characters XML allows that a careless escaper might
# drop (U+0085, U+FDD0, U+FFFD, U+10FFFF), and a CR at the very end.
HOSTILE = (bytes(range(0x20)) + b"\x7f cr\r crlf\r\n lf\n \xef\xbf\xbe\xef\xbf\xbf \xed\xa0\x80\xed\xbf\xbf "
           b"\x80\xbf \xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf\xc1\xbf \xe2\x82 \xf0\x9f\x98 \xef\xbf \xf4\x90\x80\x80\xf5\xff "
           b"]]> ]]]> <? <![CDATA[ \" ' & < > &amp; &#xD; \x00 ::error a=b,c=d::e %0A %25 , % " + "\u00e9 \u0085 \ufdd0 \ufffd \U0010ffff ]]".encode() +
           b"\r")
NOT_IN_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")


def lossy(raw):
    """The text as the harness shows bytes: each maximal invalid subpart as U+FFFD."""
    return raw.decode("utf-8", "replace")


def in_xml(raw):
    return NOT_IN_XML.sub("\ufffd", lossy(raw))


def console_attribute(raw):
    """What a parser reads from the console document's attributes, whose
    line ends and tabs stand raw: each line end (a CRLF is one) and tab a blank."""
    return re.sub("[\t\n]", " ", in_xml(raw).replace("\r\n", "\n").replace("\r", "\n"))


def console_cdata(raw):
    """What a parser reads from the console document's CDATA, whose raw CR
    it takes for a line feed (no raw LF ever follows it there)."""
    return in_xml(raw).replace("\r", "\n")


def first_line(raw):
    return raw.split(b"\n")[0]


def parse_xml(label, what, data, scratch):
    """The document read by expat (from bytes, so that it checks the
    encoding itself) and, when installed, by xmllint."""
    path = os.path.join(scratch, "document.xml")
    with open(path, "wb") as out:
        out.write(data)
    if shutil.which("xmllint"):
        lint = subprocess.run(["xmllint", "--noout", path], capture_output=True)
        check(lint.returncode == 0, label, f"{what}: xmllint: {lint.stderr.decode('utf-8', 'replace').strip()}")
    try:
        return ElementTree.fromstring(data)
    except ElementTree.ParseError as error:
        check(False, label, f"{what} does not parse: {error}")
        return None


def check_junit_text(label, root, attribute, cdata, ignored_written):
    cases = {case.get("name"): case for case in root.iter("testcase")}
    names = ["fails ", "passes "] + (["ignored "] if ignored_written else [])
    if not check(sorted(cases) == sorted(n + attribute(HOSTILE) for n in names), label,
                 f"names {sorted(cases)!r}"):
        return
    failed = cases["fails " + attribute(HOSTILE)]
    if ignored_written:
        check(failed.find("failure").get("message") == attribute(HOSTILE), label,
              f"failure message {failed.find('failure').get('message')!r}")
        skipped = cases["ignored " + attribute(HOSTILE)].find("skipped")
        check(skipped is not None and skipped.get("message") == attribute(HOSTILE), label,
              f"skip message {skipped.get('message') if skipped is not None else None!r}")
    attempt = failed.find("rerunFailure")
    if check(attempt is not None, label, "no rerunFailure for the retried case"):
        check(attempt.get("message") == attribute(first_line(HOSTILE)), label,
              f"attempt message {attempt.get('message')!r}")
        check(attempt.findtext("system-out").startswith(cdata(HOSTILE)), label, "the attempt's output")
    # The case's own output, then its failure report with the name and the message.
    output = failed.findtext("system-out")
    check(output.startswith(cdata(HOSTILE)) and output.count(cdata(HOSTILE)) == 3, label,
          f"the failed case's output {output!r}")
    passed = cases["passes " + attribute(HOSTILE)].findtext("system-out")
    check(passed == cdata(HOSTILE), label, f"the passed case's output {passed!r}\nrather than {cdata(HOSTILE)!r}")


def check_json_text(label, out):
    check(out.endswith(b"\n"), label, "the stream does not end with a line end")
    try:
        # Split at line feeds only: str.splitlines also splits at U+0085, which stands raw in a JSON string.
        events = [json.loads(line) for line in out.decode("utf-8").split("\n")[:-1]]
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        check(False, label, f"the stream does not read: {error}")
        return None
    for event in events:
        if "name" in event:
            check(event["name"].split(" ", 1)[1] == lossy(HOSTILE), label, f"name {event['name']!r}")
    return events


def decoded_workflow_text(raw):
    """A workflow command's data or property value back as its bytes, in one pass."""
    escapes = {b"%25": b"%", b"%0D": b"\r", b"%0A": b"\n", b"%3A": b":", b"%2C": b","}
    return re.sub(rb"%(25|0D|0A|3A|2C)", lambda found: escapes[found.group(0)], raw)


def check_workflow_text(label, err):
    """The one annotation, cut at the line feeds as the runner reads lines,
    reads back as the failed case's name and message, byte for byte."""
    commands = [line for line in err.split(b"\n") if line.startswith(b"::error ")]
    if not check(len(commands) == 1, label, f"not exactly one annotation: {err!r}"):
        return
    matched = re.fullmatch(rb"::error (.*?)::(.*?)\r?", commands[0], re.S)
    if not check(matched is not None, label, f"not a command: {commands[0]!r}"):
        return
    properties = dict(item.split(b"=", 1) for item in matched.group(1).split(b","))
    check(sorted(properties) == [b"col", b"file", b"line", b"title"], label, f"properties {properties!r}")
    check(decoded_workflow_text(properties.get(b"title", b"")) == b"fails " + HOSTILE, label,
          f"title {properties.get(b'title')!r}")
    check(decoded_workflow_text(matched.group(2)) == HOSTILE, label, f"message {matched.group(2)!r}")


def check_hostile_text(command):
    label = "hostile text"
    with tempfile.TemporaryDirectory() as scratch:
        text_file = os.path.join(scratch, "hostile")
        with open(text_file, "wb") as out:
            out.write(HOSTILE)
        xml = os.path.join(scratch, "test.xml")
        # In the suite's own process: a name holding NUL cannot be an argument of a case's process.
        env = dict(without_ci_variables(), HOSTILE_TEXT_FILE=text_file, HARNESS_PROCESS_PER_CASE="0",
                   HARNESS_RETRIES="1", HARNESS_UNSTABLE="1", WINEDEBUG="-all")

        def run_hostile(arguments, extra={}):
            return subprocess.run(command + ["-Z", "unstable-options"] + arguments, env=dict(env, **extra),
                                  capture_output=True, timeout=300)

        done = run_hostile(["--show-output", "--format", "junit"], {"XML_OUTPUT_FILE": xml})
        check(done.returncode == 101, label, f"status {done.returncode}: {done.stderr!r}")
        # Its one line end is its last byte but for those of the names, which its attributes keep raw.
        line_ends = done.stdout.count(b"\n") - done.stdout.count(b"<testcase ") * HOSTILE.count(b"\n")
        check(line_ends == 1 and done.stdout.endswith(b"\n"), label, "JUnit document is not one line")
        root = parse_xml(label, "the JUnit document", done.stdout, scratch)
        if root is not None:
            check_junit_text(label + " (JUnit document)", root, console_attribute, console_cdata, False)
        with open(xml, "rb") as document:
            root = parse_xml(label, "the XML output file", document.read(), scratch)
        if root is not None:
            check_junit_text(label + " (XML output file)", root, in_xml, in_xml, True)

        done = run_hostile(["--show-output", "--format", "json"])
        events = check_json_text(label + " (JSON stream)", done.stdout)
        if events is not None:
            results = {e["name"].split(" ", 1)[0]: e for e in events
                       if e["type"] == "test" and e["event"] in ("ok", "failed", "ignored")}
            attempts = [e for e in events if e["event"] == "attempt_failed"]
            check(results["passes"].get("stdout") == lossy(HOSTILE), label, f"passed output {results['passes']!r}")
            check(results["fails"].get("stdout", "").count(lossy(HOSTILE)) == 3, label, f"failed {results['fails']!r}")
            check(results["ignored"].get("message") == lossy(HOSTILE), label, f"skip reason {results['ignored']!r}")
            check(len(attempts) == 1 and attempts[0]["message"] == lossy(first_line(HOSTILE)), label,
                  f"attempts {attempts!r}")
        done = run_hostile(["--list", "--format", "json"])
        events = check_json_text(label + " (JSON listing)", done.stdout)
        if events is not None:
            listed = [e for e in events if e["event"] == "discovered"]
            check(sorted(e["ignore_message"] for e in listed) == ["", "", lossy(HOSTILE)], label,
                  f"listing {listed!r}")
        done = run_hostile([], {"GITHUB_ACTIONS": "true"})
        check_workflow_text(label + " (GitHub annotation)", done.stderr)
    print(f"checked: {label}")


# What a POSIX shell or cmd.exe would act on, in a case name that can still
# be a command-line argument (no NUL, no line end).
SHELL_HOSTILE = (b"a&b |c <d> ^e (f) \"g \\\"h\" %PATH% %%x %OS 'i' $HOME `k` \\l\\ ! ;m,n=o* ?")


def check_reproduction_pasted(emulator, hostile_suite):
    label = "reproduction line pasted"
    with tempfile.TemporaryDirectory() as scratch:
        text_file = os.path.join(scratch, "hostile")
        with open(text_file, "wb") as out:
            out.write(SHELL_HOSTILE)
        env = dict(without_ci_variables(), HOSTILE_TEXT_FILE=text_file, WINEDEBUG="-all")
        env = {key: value for key, value in env.items() if not key.startswith("HARNESS_")}
        done = subprocess.run(emulator + [hostile_suite, "-Z", "unstable-options", "--shuffle-seed", "5"],
                              env=dict(env, HARNESS_RETRIES="1", HARNESS_UNSTABLE="1", HARNESS_PROCESS_PER_CASE="1"),
                              capture_output=True, timeout=300)
        out = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        lines = re.findall(r"^note: reproduce with: (.*)$", out, re.MULTILINE)
        if not check(len(lines) == 1, label, f"no one reproduction line in {out!r}"):
            return
        line = lines[0]
        # Run without the variables the first run had: the line sets them.
        if emulator:
            # cmd.exe reading the line as typed; the status tested after it
            # on the same line, as wine's cmd.exe reads only a first line
            # from a pipe.
            status_test = " & if errorlevel 101 if not errorlevel 102 echo pasted-status-101"
            pasted = subprocess.run(emulator + ["cmd"], input=(line + status_test + "\r\n").encode(), env=env,
                                    capture_output=True, timeout=300)
            again = pasted.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
            status = 101 if "pasted-status-101" in again else None
        else:
            pasted = subprocess.run(["/bin/sh", "-c", line], env=env, capture_output=True, timeout=300)
            again = pasted.stdout.decode("utf-8", "replace")
            status = pasted.returncode
        name = "fails " + SHELL_HOSTILE.decode()
        ran_alone = "running 1 test (shuffle seed: 5)\n" in again and f"test {name} ... FAILED" in again
        check(status == 101 and ran_alone, label, f"`{line}` gave status {status}:\n{again}{pasted.stderr.decode('utf-8', 'replace')}")
    print(f"checked: {label}")


def main():
    arguments = sys.argv[1:]
    command = []
    windows = arguments[0] == "--emulator"
    if windows:
        command, arguments = [arguments[1]], arguments[2:]
    suite, source, hostile_suite, forging = arguments
    check_hostile_text(command + [hostile_suite])
    check_reproduction_pasted(command, hostile_suite)
    forging = command + [forging]
    command = command + [suite]
    check_github_annotations(command, source)
    check_github_forged_commands(forging)
    check_xml_and_outputs(command, source)
    check_files_at_names_that_are_not_text(command, windows)
    check_outputs_keep_taken_names(command)
    check_fail_fast(command)
    check_infrastructure_failure(command)
    for failure in failures:
        print(f"FAILED {failure}")
    sys.exit(1 if failures else 0)


main()
