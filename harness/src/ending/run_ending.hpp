#pragma once
// How a run ends. A case can end the whole process (a crash, exit on one of
// its threads, std::terminate) or hang past its hard limit; the run then
// fails that case, cuts short the others, completes its report, removes
// what the cases left and ends the process. The platform detects the
// ending (platform/ending_watch.hpp); what follows is decided here, for the
// scheduler, the runner and the process entry alike.

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "execution/case_execution.hpp"
#include "platform/ending_watch.hpp"

namespace harness {

// The status of a run that failed, however it ended.
inline constexpr int failure_status = 101;

// Once a case has ended the process, the report, the cleanup and the end
// get this long, counted from the moment the ending is seen, before the
// process ends anyway.
inline constexpr std::chrono::seconds give_up_bound{20};

// While a run's cases run: a case that crashes or ends the process is
// detected (`on_detected` is called on the watcher's thread and must not
// block: wake the run), and std::terminate names what caused it (a failed
// check that escaped its thread, another exception) where the case's
// output goes, before the process aborts. Changes process-wide state while
// alive (see platform::ending_watch, and std::terminate's handler); the
// destructor puts every handler back, unless the process is ending.
class run_watch {
public:
    explicit run_watch(std::function<void()> on_detected);
    ~run_watch();
    run_watch(const run_watch&) = delete;
    run_watch& operator=(const run_watch&) = delete;

    // The ending a case caused, once one was detected; null before.
    const platform::fatal_ending* ending() const noexcept { return watch_.detected(); }

    // The run ended early and the process will end without returning:
    // endings from now on only stop their threads.
    void hold() noexcept { watch_.hold(); }

private:
    platform::ending_watch watch_;
    std::terminate_handler previous_terminate_;
};

// From now on, std::terminate names a failed check that escaped its thread
// (or another exception) before it aborts, as it does while a run's cases
// run. Called by every failed check: a program that never fails one keeps
// its own handler, and after a run that put back its own, the next failed
// check outside a run installs it again.
void name_escaped_failures_from_now_on() noexcept;

// The message of a case that ended the process.
std::string message_of(const platform::fatal_ending& ending);

// The execution of the case whose thread ended the process: it fails with
// what it wrote so far (its thread is stopped and writes no more).
case_execution ended_the_process(const platform::fatal_ending& ending, std::optional<seconds> ran,
                                 std::string captured);

// A case past its hard time limit fails for time.
case_execution past_hard_limit(seconds limit, seconds ran);

// A case still running when another one ended the run.
case_execution cut_short(std::optional<seconds> ran);

// A run ended early (a case crashed, ended the process or hung): its report
// is complete, but case threads are stuck or still running. Stops every
// tool and removes every temporary directory, flushes the standard streams
// and ends the process at once with the failure status, without exit
// handlers or destructors that would wait for those threads.
[[noreturn]] void end_process_after_early_end() noexcept;

// A run that failed or could not run (fail fast may have left cases
// running): the same cleanup, then exit with the failure status.
[[noreturn]] void end_process_after_failure();

}  // namespace harness
