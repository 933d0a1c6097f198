#pragma once
// Entry points of the harness: what a suite's main calls. The harness as a
// function that returns the status, with its environment as a parameter,
// is harness/run.hpp; this header stays light so that a suite's main file
// costs no more to compile than a case file.

#include <cstddef>
#include <type_traits>

#include "harness/case.hpp"

namespace harness {

// The cases a run takes, in the order given: a view of a contiguous array of
// descriptors (a plain array, std::array, std::vector or std::span), which
// must stay valid while the entry runs. It is a pointer and a count rather
// than a std::span, whose header alone would cost a suite's main file more
// than twice what the rest of the harness costs it; being a contiguous
// range, it converts to a std::span where the library wants one.
class case_table {
public:
    using value_type = const case_descriptor*;

    constexpr case_table() = default;
    constexpr case_table(const value_type* cases, std::size_t count) : cases_(cases), count_(count) {}
    template <std::size_t Count>
    constexpr case_table(const value_type (&cases)[Count]) : cases_(cases), count_(Count) {}
    template <class Cases>
        requires requires(const Cases& cases) {
            requires std::is_convertible_v<decltype(cases.data()), const value_type*>;
            static_cast<std::size_t>(cases.size());
        }
    constexpr case_table(const Cases& cases) : cases_(cases.data()), count_(cases.size()) {}

    constexpr const value_type* data() const { return cases_; }
    constexpr std::size_t size() const { return count_; }
    constexpr bool empty() const { return count_ == 0; }
    constexpr const value_type* begin() const { return cases_; }
    constexpr const value_type* end() const { return cases_ + count_; }
    constexpr value_type operator[](std::size_t at) const { return cases_[at]; }

private:
    const value_type* cases_ = nullptr;
    std::size_t count_ = 0;
};

// What a suite asks of the harness beside its command line.
struct main_settings {
    // Run every case in a child process of the suite's executable, as
    // HARNESS_PROCESS_PER_CASE does (which, when set, takes precedence: "0"
    // runs them in-process): a crash, an exit or a hang is then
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

// The process entry for a constant case table: reads the process command
// line and environment, runs, and exits the process with status 101 when the
// run failed. Returns normally on success. A table that leaves out a case
// the program defines with a case macro, or lists one name twice, is refused
// before anything runs: each such case is named on standard error and the
// process exits with status 101.
//
// Call it first thing in main, before the program starts a thread: besides
// what `run` (harness/run.hpp) does, it changes state of the whole process,
// for the rest of its life. A case's own process (process_per_case) is
// recognised before any of the below: it gets its standard streams
// prepared, and a guard only once its case starts a program, runs that case
// and exits; its parent handles the signals.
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

}  // namespace harness
