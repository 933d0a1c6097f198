#pragma once
// Entry points of the harness.

#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "harness/case.hpp"

namespace harness {

using case_table = std::span<const case_descriptor* const>;

// Lookup of an environment variable: its value, or none when it is absent
// or not valid Unicode.
using environment_view = std::function<std::optional<std::string>(std::string_view)>;

// The whole harness as a function: parses `arguments` (program name first),
// selects, runs and reports the cases of `table`, writes the report to `out`
// and errors to `err`, and returns the exit status (0 or 101). Never exits
// the process, so every behaviour can be tested in-process.
int run(case_table table, std::span<const std::string> arguments, const environment_view& environment,
        std::ostream& out, std::ostream& err);

// The process entry for a constant case table: reads the process command
// line and environment, runs, and exits the process with status 101 when the
// run failed. Returns normally on success.
void test_main_static(case_table table, int argc, char** argv);

}  // namespace harness
