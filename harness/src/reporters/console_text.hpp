#pragma once
// Text shared by the console formats (pretty and terse): the run-start
// line, the long-running notice, the listing line, the results blocks, the
// summary line (the times in report/number_text.hpp).

#include <string>
#include <string_view>

#include "report/console_output.hpp"
#include "report/reporter.hpp"

namespace harness {

// A line end, "running N test(s)", the shuffle seed when one is in effect,
// and a line end.
void write_run_start(console_output& out, const run_start_info& info);

// "test NAME has been running for over 60 seconds" and a line end.
void write_long_running_notice(console_output& out, const case_descriptor& descriptor);

// "NAME: test" (or "NAME: bench") and a line end.
void write_listed_case(console_output& out, const case_descriptor& descriptor);

// The results blocks of the run finish, each listing some of the results.
enum class results_block { successes, failures, time_failures };

bool lists(results_block block, const case_outcome& outcome) noexcept;

// The block under its heading ("successes", "failures", "failures (time
// limit exceeded)"): each listed result's captured output (decoded lossily
// as UTF-8) under its own "---- NAME stdout ----" line, then the sorted
// names.
void write_results_block(console_output& out, results_block block, const run_tally& tally);

// What a result's console line adds with retries or repeats (empty
// otherwise): " (flaky: passed on attempt N)", " (N attempts)", " (round R)".
std::string attempts_and_round(const case_outcome& outcome);

// The flaky block before the summary, when any case was flaky: each flaky
// case with the message of each failed attempt and its reproduction line.
void write_flaky_block(console_output& out, const run_tally& tally);

// The summary: a line end, "test result: ok|FAILED. P passed; F failed;
// I ignored; M measured; X filtered out; finished in T" and two line ends.
// A repeated run adds "; R rounds" before the time.
void write_summary(console_output& out, const run_tally& tally);

}  // namespace harness
