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
#include "results/failure_point.hpp"

namespace harness {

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
