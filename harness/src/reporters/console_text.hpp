#pragma once
// Text shared by the console formats (pretty and terse): the results
// blocks, the summary line and the two time displays.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output.hpp"
#include "reporter.hpp"

namespace harness {

using output_entries = std::vector<std::pair<const case_descriptor*, std::string>>;

// "1.500s": an execution time, three decimals.
std::string format_exec_time(seconds time);
// "1.50s": the suite time, two decimals.
std::string format_suite_time(seconds time);

// The results block with heading `heading` ("successes", "failures", ...):
// each entry's captured output (decoded lossily as UTF-8) under its own
// "---- NAME stdout ----" line, then the sorted names.
void write_results_block(console_output& out, std::string_view heading, const output_entries& entries);

// The summary: a line end, "test result: ok|FAILED. P passed; F failed;
// I ignored; M measured; X filtered out; finished in T" and two line ends.
void write_summary(console_output& out, const run_tally& tally);

}  // namespace harness
