#pragma once
// The report written when a case (or the harness itself) stops on a
// failure.

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "harness/case_failure.hpp"
#include "harness/checks.hpp"

namespace harness {

// Where a failure happened: a check's position, or a case's own.
struct source_position {
    std::string_view file;  // as compiled
    unsigned line = 0;
    unsigned column = 0;

    static source_position of(const std::source_location& where) {
        return {where.file_name(), static_cast<unsigned>(where.line()), static_cast<unsigned>(where.column())};
    }
    // A failure the harness raises itself, written as
    // `std::source_location::current()` in full: reported at that call's
    // opening parenthesis, where GCC places it; clang places it where the
    // expression starts, the callee's length earlier.
    static source_position of_raised(const std::source_location& where) {
        auto position = of(where);
        if constexpr (detail::clang_locations)
            position.column += static_cast<unsigned>(std::string_view("std::source_location::current").size());
        return position;
    }
    // A failed check's position: its column is that of the check's name.
    static source_position of(const case_failure& failure) {
        auto position = of(failure.where);
        if (failure.column != 0) position.column = failure.column;
        return position;
    }
    static source_position of(const detail::check_site& site) {
        auto position = of(site.where);
        position.column = site.column;
        return position;
    }
};

// "\nthread 'NAME' (ID) panicked at FILE:LINE:COL:\nMESSAGE\n" followed by
// the backtrace hint (the first report of the process without backtraces)
// or by `backtrace` when backtraces are on.
std::string failure_report(std::string_view thread_name, std::uint64_t thread_id, const source_position& where,
                           std::string_view message, bool with_backtrace, const std::vector<std::string>& backtrace);

// The failure report of a failed check that no case can keep (it escaped a
// thread, or failed on a thread that runs no case), written straight to
// the process's standard error.
void report_loose_failure(const case_failure& failure) noexcept;

// A failure report that standard error could not take while capture was
// off (the case closed it) is kept here, process-wide, so that a case's
// own process can hand it over with its result and the reason is not lost
// with the descriptor. Take empties what was kept.
void keep_unwritten_failure_report(std::string_view report);
std::string take_unwritten_failure_reports();

}  // namespace harness
