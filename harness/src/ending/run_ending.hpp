#pragma once
// How a run ends. A case can end the whole process (a crash, exit on one of
// its threads, std::terminate) or hang past its hard limit; the run then
// fails that case, cuts short the others, completes its report, removes
// what the cases left and ends the process. The platform detects the
// ending (platform/ending_watch.hpp); what follows is decided here, for the
// scheduler, the runner and the process entry alike. The ends of the
// process themselves are in process_end.hpp.

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "ending/process_end.hpp"
#include "execution/case_execution.hpp"
#include "report/reporter.hpp"
#include "platform/ending_watch.hpp"

namespace harness {

// Once a case has ended the process, the report, the cleanup and the end
// get this long, counted from the moment the ending is seen, before the
// process ends anyway.
inline constexpr std::chrono::seconds give_up_bound{20};

// What std::terminate names before the process aborts, where the output of
// the case on that thread goes.
enum class terminate_causes_named {
    // A failed check that escaped a thread the harness did not start (or any
    // noexcept boundary), and any other exception: a run's cases.
    every,
    // Only such a failed check; any other cause is left to the handler that
    // was in place: a case's own process, whose other endings read as the
    // C++ runtime words them.
    escaped_checks,
};

// While alive, std::terminate names its cause as `named` says, then aborts.
// Installed where cases run (a run's cases, a case's own process) and put
// back when they are done: a program that runs no case keeps its handler.
class terminate_names_the_cause {
public:
    explicit terminate_names_the_cause(terminate_causes_named named) noexcept;
    ~terminate_names_the_cause();
    terminate_names_the_cause(const terminate_names_the_cause&) = delete;
    terminate_names_the_cause& operator=(const terminate_names_the_cause&) = delete;

private:
    std::terminate_handler previous_;
};

// While a run's cases run: a case that crashes or ends the process is
// detected (`on_detected` is called on the watcher's thread and must not
// block: wake the run), and std::terminate names what caused it. Changes
// process-wide state while alive (see platform::ending_watch, and
// terminate_names_the_cause); the destructor puts every handler back,
// unless the process is ending.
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
    terminate_names_the_cause terminate_;
};

// The message of a case that ended the process.
std::string message_of(const platform::fatal_ending& ending);

// An ending that no case's result can carry (it came on a thread of no
// running case, or once the report was finished): the run still ends, and
// says why on standard error.
void say_run_ended_by(const platform::fatal_ending& ending);

// The execution of the case whose thread ended the process: it fails with
// what it wrote so far (its thread is stopped and writes no more).
case_execution ended_the_process(const platform::fatal_ending& ending, std::optional<seconds> ran,
                                 std::string captured);

// A case past its hard time limit fails for time.
case_execution past_hard_limit(seconds limit, seconds ran);

// A case still running when another one ended the run.
case_execution cut_short(std::optional<seconds> ran);

// The result of a case still running when an interrupt ended the run, as
// `cut_short` makes it, untimed.
case_outcome cut_short_result(const case_descriptor& descriptor);

}  // namespace harness
