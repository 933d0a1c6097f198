/*
 * Reports a failure at once and stores it in the case's context, without throwing, so the case can
 * go on.
 */
#include "checks/failure_record.hpp"

#include <iostream>
#include <utility>

#include "harness/print.hpp"
#include "platform/thread.hpp"
#include "execution/section_tracker.hpp"

namespace harness {

void record_failure(detail::case_context& context, std::string message, const source_position& where,
                    const std::vector<std::string>& backtrace) {
    if (context.sections != nullptr) {
        const std::string path = context.sections->path();
        // Done first, so that the report and both stored copies name the section.
        if (!path.empty()) message = "in section `" + path + "`: " + message;
    }
    // eprint lands in the captured output while capture is on.
    std::string report = failure_report(context.name, platform::current_thread_id(), where, message,
                                        detail::backtraces_enabled.load(std::memory_order_relaxed), backtrace);
    eprint(report);
    // Uncaptured output may have failed to reach standard error; the report is then kept aside.
    if (context.capture == nullptr && std::cerr.bad()) keep_unwritten_failure_report(report);
    // Only the first failure sets this, and it copies the message before the move below empties
    // it.
    if (!context.first_failure)
        context.first_failure = failure_point{where, message};
    context.failures.push_back(std::move(message));
}

}  // namespace harness
