#include "case_execution.hpp"

#include <chrono>
#include <exception>
#include <utility>

#include "capture.hpp"
#include "case_context.hpp"
#include "exception_text.hpp"
#include "failure_report.hpp"
#include "harness/checks.hpp"
#include "harness/print.hpp"
#include "platform/ending_watch.hpp"
#include "platform/thread.hpp"

namespace harness {

namespace {

// What the body did: ran to its end (perhaps returning a failure status),
// or stopped on a failure with a message.
struct body_outcome {
    bool returned_failure = false;
    std::optional<std::string> failure;
    std::optional<bench_samples> bench;
};

void write_failure_report(const case_descriptor& descriptor, const source_position& where, std::string_view message) {
    // Called inside the case's scope, so the context is there.
    const detail::case_context* context = detail::current_case();
    // eprint lands in the captured output while capture is on.
    eprint(failure_report(descriptor.name, platform::current_thread_id(), where, message,
                          detail::backtraces_enabled.load(std::memory_order_relaxed),
                          context ? context->failure_backtrace : std::vector<std::string>{}));
}

body_outcome call_body(const case_descriptor& descriptor, const execution_settings& settings) {
    body_outcome outcome;
    auto& deferred = detail::current_case()->deferred_failure;  // inside the case's scope
    deferred = nullptr;
    try {
        if (descriptor.bench != nullptr) {
            bench_timer timer(settings.measure_bench);
            descriptor.bench(timer);
            outcome.bench = timer.result();
        } else {
            outcome.returned_failure = !descriptor.body().success;
        }
        // A harness::thread the body left unjoined failed: that fails the case.
        if (auto failure = std::exchange(deferred, nullptr)) std::rethrow_exception(failure);
    } catch (const case_failure& failure) {
        write_failure_report(descriptor, source_position::of(failure), failure.message);
        outcome.failure = failure.message;
    } catch (...) {
        // No check position exists for an exception that escaped the body:
        // point at the case itself.
        std::string message = "uncaught " + describe_current_exception();
        write_failure_report(
            descriptor, source_position{descriptor.source_file, descriptor.start_line, descriptor.start_col}, message);
        outcome.failure = std::move(message);
    }
    deferred = nullptr;
    return outcome;
}

}  // namespace

case_execution execute_case(const case_descriptor& descriptor, const execution_settings& settings) {
    case_execution execution;
    body_outcome body;
    {
        case_scope scope(descriptor.name, settings.capture ? &execution.output : nullptr);
        // A crash or exit on this thread is this case's, reported with what
        // it captured so far.
        platform::ending_watch_site site(detail::current_case());
        const auto start = std::chrono::steady_clock::now();
        body = call_body(descriptor, settings);
        if (settings.measure_time) execution.exec_time = std::chrono::steady_clock::now() - start;
    }
    execution.bench = body.bench;

    const bool failed = body.failure.has_value() || body.returned_failure;
    switch (descriptor.should_fail) {
        case expected_failure::none:
            execution.kind = failed ? outcome_kind::failed : outcome_kind::passed;
            break;
        case expected_failure::must_fail:
            if (!failed) {
                execution.kind = outcome_kind::failed_with_message;
                execution.message = "test did not fail as expected";
            }
            break;
        case expected_failure::must_fail_with_message:
            if (!body.failure) {
                execution.kind = outcome_kind::failed_with_message;
                execution.message = "test did not fail as expected";
            } else if (body.failure->find(descriptor.expected_message) == std::string::npos) {
                execution.kind = outcome_kind::failed_with_message;
                execution.message = "failure message did not contain expected text\n      failure message: " +
                                    diagnostic(*body.failure) +
                                    "\n expected substring: " + diagnostic(descriptor.expected_message);
            }
            break;
    }
    return execution;
}

}  // namespace harness
