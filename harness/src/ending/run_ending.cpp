#include "ending/run_ending.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "results/case_endings.hpp"
#include "results/exception_text.hpp"
#include "results/failure_report.hpp"
#include "harness/checks.hpp"
#include "harness/print.hpp"
#include "platform/interrupt.hpp"
#include "report/number_text.hpp"

namespace harness {

namespace {

// A failed check that escapes a thread the harness did not start (or any
// noexcept boundary), or any other exception nobody caught, ends the
// process: say which check or exception it was, then abort, which the watch
// reports as the crash of the case on that thread.
[[noreturn]] void name_the_cause_and_abort() noexcept {
    try {
        if (const auto escaped = std::current_exception()) {
            try {
                std::rethrow_exception(escaped);
            } catch (const case_failure& failure) {
                report_loose_failure(failure);
            } catch (...) {}
            // eprint lands in the captured output of the case on this thread.
            eprint("\nterminate called after an uncaught " + describe_current_exception() + "\n");
        } else {
            eprint("\nterminate called without an active exception\n");
        }
    } catch (...) {
        // Nothing more to say: the abort still names the case.
    }
    std::abort();
}

void flush_standard_streams() noexcept {
    try {
        std::cout.flush();
        std::cerr.flush();
    } catch (...) {
    }
    std::fflush(nullptr);
}

}  // namespace

void name_escaped_failures_from_now_on() noexcept {
    // Inside a run it is in place already (the run puts back what it
    // found when it ends).
    if (std::get_terminate() != name_the_cause_and_abort) std::set_terminate(name_the_cause_and_abort);
}

run_watch::run_watch(std::function<void()> on_detected)
    : watch_(std::move(on_detected), give_up_bound, failure_status),
      previous_terminate_(std::set_terminate(name_the_cause_and_abort)) {}

run_watch::~run_watch() {
    std::set_terminate(previous_terminate_);
}

std::string message_of(const platform::fatal_ending& ending) {
    return ending.what == platform::fatal_ending::kind::crashed ? case_endings::crashed(ending.description)
                                                                : case_endings::called_exit(ending.description);
}

case_execution ended_the_process(const platform::fatal_ending& ending, std::optional<seconds> ran,
                                 std::string captured) {
    case_execution execution;
    execution.kind = outcome_kind::failed_with_message;
    execution.message = message_of(ending);
    execution.exec_time = ran;
    execution.output = std::move(captured);
    return execution;
}

case_execution past_hard_limit(seconds limit, seconds ran) {
    case_execution execution;
    execution.kind = outcome_kind::failed_for_time;
    execution.exec_time = ran;
    execution.message = case_endings::ran_past_limit(format_exec_time(limit), format_exec_time(ran));
    return execution;
}

case_execution cut_short(std::optional<seconds> ran) {
    case_execution execution;
    execution.kind = outcome_kind::cut_short;
    execution.message = case_endings::cut_short;
    execution.exec_time = ran;
    return execution;
}

void end_process_after_early_end() noexcept {
    platform::clean_up_now();
    flush_standard_streams();
    platform::end_process_now(failure_status);
}

void end_process_after_failure() {
    platform::clean_up_now();
    flush_standard_streams();
    std::exit(failure_status);
}

}  // namespace harness
