#include "ending/run_ending.hpp"

#include <cstdlib>
#include <iostream>

#include "results/case_endings.hpp"
#include "results/exception_text.hpp"
#include "results/failure_report.hpp"
#include "harness/checks.hpp"
#include "harness/print.hpp"
#include "platform/interrupt.hpp"
#include "report/number_text.hpp"
#include "reporters/console_text.hpp"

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

// The handler that terminate_causes_named::escaped_checks passes the other
// causes on to. Set before the handler that reads it is installed.
std::terminate_handler passed_on = nullptr;

bool escaped_check() noexcept {
    const auto escaped = std::current_exception();
    if (!escaped) return false;
    try {
        std::rethrow_exception(escaped);
    } catch (const case_failure&) {
        return true;
    } catch (...) {
        return false;
    }
}

[[noreturn]] void name_an_escaped_check_and_abort() noexcept {
    if (escaped_check() || passed_on == nullptr) name_the_cause_and_abort();
    passed_on();
    // A terminate handler that returns ends the process as std::terminate's
    // default does.
    std::abort();
}

}  // namespace

terminate_names_the_cause::terminate_names_the_cause(terminate_causes_named named) noexcept
    : previous_(std::get_terminate()) {
    if (named == terminate_causes_named::every) {
        std::set_terminate(name_the_cause_and_abort);
    } else {
        // A second such scope inside the first passes on what the first did.
        if (previous_ != name_an_escaped_check_and_abort) passed_on = previous_;
        std::set_terminate(name_an_escaped_check_and_abort);
    }
}

terminate_names_the_cause::~terminate_names_the_cause() {
    std::set_terminate(previous_);
}

run_watch::run_watch(std::function<void()> on_detected)
    : watch_(std::move(on_detected), give_up_bound, failure_status), terminate_(terminate_causes_named::every) {}

run_watch::~run_watch() = default;

std::string message_of(const platform::fatal_ending& ending) {
    return ending.what == platform::fatal_ending::kind::crashed ? case_endings::crashed(ending.description)
                                                                : case_endings::called_exit(ending.description);
}

void say_run_ended_by(const platform::fatal_ending& ending) {
    std::cerr << "error: " << message_of(ending) << "\n" << std::flush;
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

case_outcome cut_short_result(const case_descriptor& descriptor) {
    case_execution execution = cut_short(std::nullopt);
    case_outcome outcome;
    outcome.descriptor = &descriptor;
    outcome.kind = execution.kind;
    outcome.message = std::move(execution.message);
    return outcome;
}

}  // namespace harness
