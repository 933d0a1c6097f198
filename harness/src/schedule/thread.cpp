// What harness::thread needs from the harness: a failure carried out of a
// thread that was never joined.

#include "harness/thread.hpp"

#include <string>

#include "execution/capture.hpp"
#include "execution/case_context.hpp"
#include "results/exception_text.hpp"
#include "results/failure_report.hpp"

namespace harness::detail {

void defer_failure(std::exception_ptr failure) noexcept {
    if (case_context* context = current_case(); context && !context->name.empty()) {
        if (!context->deferred_failure) context->deferred_failure = std::move(failure);
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const case_failure& escaped) {
        report_loose_failure(escaped);
    } catch (...) {
        write_harness_error("\na harness::thread ended with an uncaught " + describe_current_exception() + "\n");
    }
}

}  // namespace harness::detail
