/*
 * Formats the text of a failure and deals with failures that no case can carry. A loose failure
 * takes its name and backtrace from the current case context, if there is one, goes through the
 * same formatting as any other report, and is written out as a harness error. Apart from that,
 * reports that could not be written gather in one process-wide string, guarded by a mutex, until
 * they are taken.
 */
#include "results/failure_report.hpp"

#include <atomic>
#include <mutex>
#include <utility>

#include "execution/capture.hpp"
#include "execution/case_context.hpp"
#include "settings/config.hpp"
#include "platform/thread.hpp"
#include "report/source_path.hpp"

namespace harness {

namespace {
// Set by the first report made without a backtrace. The exchange reads and sets it in one step, so
// of several threads failing at once only one adds the hint.
std::atomic<bool> hint_given{false};

struct unwritten_reports {
    std::mutex lock;
    std::string text;  // under the lock
};

// Never destroyed: a case thread may fail while the process ends.
unwritten_reports& unwritten() {
    static unwritten_reports* const kept = new unwritten_reports;
    return *kept;
}
}  // namespace

void keep_unwritten_failure_report(std::string_view report) {
    unwritten_reports& kept = unwritten();
    std::lock_guard guard(kept.lock);
    kept.text += report;
}

std::string take_unwritten_failure_reports() {
    unwritten_reports& kept = unwritten();
    std::lock_guard guard(kept.lock);
    // Leaves an empty string behind under the same lock: each report is handed over once, and one
    // kept later waits for the next take.
    return std::exchange(kept.text, {});
}

std::string failure_report(std::string_view thread_name, std::uint64_t thread_id, const source_position& where,
                           std::string_view message, bool with_backtrace, const std::vector<std::string>& backtrace) {
    std::string text = "\nthread '" + std::string(thread_name) + "' (" + std::to_string(thread_id) + ") panicked at " +
                       display_source_path(where.file) + ":" + std::to_string(where.line) + ":" +
                       std::to_string(where.column) + ":\n";
    text += message;
    text += "\n";
    if (with_backtrace) {
        text += "stack backtrace:\n";
        if (backtrace.empty())
            text += "   (none: the failure was not raised by a check, so its stack was already unwound)\n";
        // Indexes below 10 get one more space, so that the colons of frames 9 and 10 line up.
        for (std::size_t i = 0; i < backtrace.size(); ++i)
            text += (i < 10 ? "   " : "  ") + std::to_string(i) + ": " + backtrace[i] + "\n";
        if (!backtrace.empty())
            text += "note: frames are module+offset; `addr2line -f -C -e MODULE OFFSET` names the source line\n";
    } else if (!hint_given.exchange(true)) {
        text += "note: run with `" + std::string(variables::backtrace) +
                "=1` environment variable to display a backtrace\n";
    }
    return text;
}

// On a thread that runs no case there is no captured output to put it in.
void report_loose_failure(const case_failure& failure) noexcept {
    // Building the text allocates, and an exception leaving this noexcept function would call
    // std::terminate.
    try {
        // A foreign thread runs no case: the failure is named as unnamed.
        const detail::case_context* context = detail::current_case();
        // A context whose name is empty counts as unnamed too.
        const std::string_view name = context == nullptr || context->name.empty() ? std::string_view("<unnamed>")
                                                                                  : std::string_view(context->name);
        const auto text = failure_report(name, platform::current_thread_id(), source_position::of(failure),
                                         failure.message, detail::backtraces_enabled.load(std::memory_order_relaxed),
                                         context == nullptr ? std::vector<std::string>() : context->failure_backtrace);
        write_harness_error(text);
    } catch (...) {
        // Out of memory while the process ends anyway: nothing to add.
    }
}

}  // namespace harness
