/*
 * Builds the text of one failure: a line with the thread and position, the message, then either
 * the numbered stack frames or a hint on how to get them. The hint is given once per process, and
 * reports with a backtrace neither show it nor use it up.
 */
#include "failure_report.hpp"

#include <atomic>

#include "config.hpp"
#include "source_path.hpp"

namespace harness {

namespace {
// exchange sets the flag and returns its old value in one step, so of several threads failing at
// once exactly one adds the hint.
std::atomic<bool> hint_given{false};
}  // namespace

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
        // One space less from frame 10 on keeps the colons aligned up to frame 99.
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

}  // namespace harness
