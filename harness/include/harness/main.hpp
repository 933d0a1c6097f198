#pragma once
// Entry points of the harness.

#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "harness/case.hpp"

namespace harness {

using case_table = std::span<const case_descriptor* const>;

// Lookup of an environment variable: its value, or none when it is absent
// or not valid Unicode.
using environment_view = std::function<std::optional<std::string>(std::string_view)>;

// What a suite asks of the harness beside its command line.
struct main_settings {
    // Run every case in a child process of the suite's executable, as
    // HARNESS_PROCESS_PER_CASE does: a crash, an exit or a hang is then
    // that case's failure and the run goes on. --force-run-in-process still
    // runs them in the suite's own process. Each child is the executable
    // started again with arguments that name its case; test_main,
    // test_main_static and run recognise them before anything else and run
    // that case alone.
    bool process_per_case = false;
    // A failed case runs again up to this many more times, as
    // HARNESS_RETRIES asks (which, when set, takes precedence).
    std::size_t retries = 0;
    // Every selected case runs this many rounds (1: once), as HARNESS_REPEAT
    // asks (which, when set, takes precedence); with `repeat_until_fail`
    // the run stops after the first round with a failure.
    std::size_t repeat_rounds = 1;
    bool repeat_until_fail = false;
};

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
// std::terminate's handler names a failed check that escaped a thread. With process_per_case,
// `arguments` must therefore be the process's own command line, unchanged.
//
// Once per process, and for the rest of its life: the first run registers
// exit and quick_exit handlers (the C library cannot remove them), which do
// nothing outside a run.
int run(case_table table, std::span<const std::string> arguments, const environment_view& environment,
        std::ostream& out, std::ostream& err);
int run(case_table table, std::span<const std::string> arguments, const environment_view& environment,
        std::ostream& out, std::ostream& err, const main_settings& settings);

// The process entry for a constant case table: reads the process command
// line and environment, runs, and exits the process with status 101 when the
// run failed. Returns normally on success. A table that leaves out a case
// the program defines with a case macro, or lists one name twice, is refused
// before anything runs: each such case is named on standard error and the
// process exits with status 101.
//
// Call it first thing in main, before the program starts a thread: besides
// what `run` does, it changes state of the whole process, for the rest of
// its life. A case's own process (process_per_case) is recognised before
// any of the below: it gets its standard streams prepared, and a guard only
// once its case starts a program, runs that case and exits; its parent
// handles the signals.
// - Signals (POSIX): SIGINT, SIGTERM, SIGHUP and SIGQUIT end the run
//   cleanly (its tools stopped, its temporary directories removed, then
//   the process ended by that signal); SIGTSTP and SIGCONT stop and
//   continue its tools with it; SIGPIPE does nothing, so a report written
//   to a closed pipe is an error. Each gets a handler, one that was ignored
//   at start stays ignored, SIGCHLD ignored at start is set back to its
//   default, and no signal is blocked. A program that a case starts with
//   exec (by its own means, too) therefore begins with the signals as the
//   suite was given them; a fork that never execs has the default action
//   of each (fork handlers registered with pthread_atfork set them back).
//   Windows: a console control handler for Ctrl-C, Ctrl-Break and closing
//   the console, which end the run the same way.
// - A guard: a process forked from this one (POSIX), or a job object
//   (Windows), that ends the tools the run started once this process has
//   ended, even when it is killed outright.
// - Standard streams: a closed standard descriptor is filled with
//   /dev/null opened for reading, so output meant for it fails rather than
//   landing in a file opened later; on Windows the streams are put in
//   binary mode.
// - exit() called while an interrupt cleans up waits for the interrupt to
//   end the process (a handler registered with atexit).
// - The process ends with status 101 when the run failed, after every tool
//   the run started is stopped and every temporary directory removed.
void test_main_static(case_table table, int argc, char** argv);
void test_main_static(case_table table, int argc, char** argv, const main_settings& settings);

// The process entry for a suite without a table: runs every case the
// program defines with a case macro, in ascending byte order of the names,
// as test_main_static does. Cases must be compiled into the executable
// itself (or an object library): a static library's object file that nothing
// else refers to is not linked, and its cases with it. Changes the same
// process-wide state as test_main_static.
void test_main(int argc, char** argv);
void test_main(int argc, char** argv, const main_settings& settings);

namespace detail {
// The problems of `table` against the registered cases, one line each
// ("error: ..."), or empty when there are none.
std::string case_table_problems(case_table table);
}  // namespace detail

}  // namespace harness
