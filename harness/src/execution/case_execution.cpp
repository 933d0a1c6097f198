#include "execution/case_execution.hpp"

#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include "execution/capped_output.hpp"
#include "execution/capture.hpp"
#include "execution/case_context.hpp"
#include "results/exception_text.hpp"
#include "checks/failure_record.hpp"
#include "harness/checks.hpp"
#include "harness/diagnostic.hpp"
#include "harness/print.hpp"
#include "platform/ending_watch.hpp"
#include "platform/thread.hpp"
#include "execution/section_tracker.hpp"

namespace harness {

namespace {

// What the body did: ran to its end (perhaps returning a failure status),
// or failed, with its failures' messages one per line.
struct body_outcome {
    bool returned_failure = false;
    std::optional<std::string> failure;
    std::optional<bench_samples> bench;
    std::optional<failure_point> first_failure;
};

// Runs the body once; false when the run stopped on a failure, which is
// then recorded.
bool run_body_once(const case_descriptor& descriptor, const execution_settings& settings, detail::case_context& context,
                   body_outcome& outcome) {
    auto& deferred = context.deferred_failure;
    deferred = nullptr;
    try {
        if (descriptor.bench != nullptr) {
            bench_timer timer(settings.measure_bench);
            descriptor.bench(timer);
            outcome.bench = timer.result();
        } else if (!descriptor.body().success) {
            outcome.returned_failure = true;
        }
        // A harness::thread the body left unjoined failed: that fails the case.
        if (auto failure = std::exchange(deferred, nullptr)) std::rethrow_exception(failure);
        return true;
    } catch (const case_failure& failure) {
        record_failure(context, failure.message, source_position::of(failure),
                       std::exchange(context.failure_backtrace, {}));
    } catch (...) {
        // No check position exists for an exception that escaped the body:
        // point at the case itself.
        record_failure(context, "uncaught " + describe_current_exception(),
                       source_position{descriptor.source_file, descriptor.start_line, descriptor.start_col}, {});
    }
    deferred = nullptr;
    return false;
}

// Runs the body once per leaf of its sections (once when it has none).
body_outcome call_body(const case_descriptor& descriptor, const execution_settings& settings) {
    body_outcome outcome;
    detail::case_context& context = *detail::current_case();  // inside the case's scope
    detail::section_tracker sections;
    context.sections = &sections;
    bool again = true;
    while (again) {
        sections.start_run();
        const bool completed = run_body_once(descriptor, settings, context, outcome);
        again = sections.finish_run(!completed);
    }
    context.sections = nullptr;
    outcome.first_failure = std::exchange(context.first_failure, std::nullopt);
    for (const std::string& failure : context.failures)
        outcome.failure = outcome.failure ? *outcome.failure + "\n" + failure : failure;
    return outcome;
}

}  // namespace

case_execution execute_case(const case_descriptor& descriptor, const execution_settings& settings) {
    case_execution execution;
    body_outcome body;
    // On the heap, so that the frames under the body stay as they were:
    // under wine, a case that overflowed its 2 MiB stack with this on it
    // was never reported (the overflow's handler did not run).
    const auto held = std::make_unique<capped_output>();
    capped_output& captured = *held;
    {
        case_scope scope(descriptor.name, settings.capture ? &captured : nullptr);
        // A crash or exit on this thread is this case's, reported with what
        // it captured so far.
        platform::ending_watch_site site(detail::current_case());
        const auto start = std::chrono::steady_clock::now();
        body = call_body(descriptor, settings);
        if (settings.measure_time) execution.exec_time = std::chrono::steady_clock::now() - start;
    }
    execution.output = captured.text();
    execution.bench = body.bench;
    execution.first_failure = std::move(body.first_failure);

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
