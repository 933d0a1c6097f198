#pragma once
// The whole harness as a function that returns the status, for testing a
// harness setup in-process; a suite's main calls the entries of
// harness/main.hpp instead. The environment is a parameter, so that a test
// can hand the run variables of its own.

#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "harness/main.hpp"

namespace harness {

// Lookup of an environment variable: its value, or none when it is absent.
// On POSIX it may give the bytes as they are: the harness counts a text
// value that is not valid Unicode as unset itself, and takes a file's name
// (HARNESS_RERUN_FAILED, XML_OUTPUT_FILE, TEST_TMPDIR, ...) as it is.
using environment_view = std::function<std::optional<std::string>(std::string_view)>;

// The whole harness as a function: parses `arguments` (program name first),
// selects, runs and reports the cases of `table`, writes the report to `out`
// and errors to `err`, and returns the exit status (0 or 101).
//
// While cases run, and only then, it changes process-wide state, and puts
// it back before it returns: handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL
// and SIGABRT (Windows: an unhandled exception filter, a first-chance
// handler for stack overflows on case threads, and SIGABRT), an alternate
// signal stack on each case thread, and std::terminate's handler, which
// names a failed check or an exception that escaped a thread. A process
// forked from a case meanwhile ends as it would without them.
//
// It returns in every run but one: when a case crashed, called exit or
// quick_exit, or ran past its hard time limit in-process, its thread cannot
// be taken back. The report is then completed, every tool the run started
// is stopped and every temporary directory removed, and the process ends at
// once with status 101, without exit handlers or destructors.
//
// While it runs (not only while cases run), std::cout, std::cerr and
// std::clog write through stream buffers that route a case thread's output
// into its capture and everything else to the stream's own buffer; and,
// with capture on, descriptors 1 and 2 lead into a pipe whose bytes become
// the running cases' output. Both are put back before it returns.
//
// Started as a case's own process (process_per_case), it runs that one
// case, hands its result to the run that started it and returns the
// status, which main should return at once; while its case runs,
// std::terminate's handler names a failed check that escaped a thread.
// With process_per_case, `arguments` must therefore be the process's own
// command line, unchanged.
//
// Once per process, and for the rest of its life: the first run registers
// exit and quick_exit handlers (the C library cannot remove them), which do
// nothing outside a run.
int run(case_table table, std::span<const std::string> arguments, const environment_view& environment,
        std::ostream& out, std::ostream& err);
int run(case_table table, std::span<const std::string> arguments, const environment_view& environment,
        std::ostream& out, std::ostream& err, const main_settings& settings);

}  // namespace harness
