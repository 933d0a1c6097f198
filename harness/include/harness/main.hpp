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

// What a suite asks of the harness beside its command line.
struct main_settings {
    // Run every case in a child process of the suite's executable, as
    // HARNESS_PROCESS_PER_CASE does: a crash, an exit or a hang is then
    // that case's failure and the run goes on. --force-run-in-process still
    // runs them in the suite's own process.
    bool process_per_case = false;
};

// The whole harness as a function: parses `arguments` (program name first),
// selects, runs and reports the cases of `table`, writes the report to `out`
// and errors to `err`, and returns the exit status (0 or 101). Never exits
// the process, so every behaviour can be tested in-process.
int run(case_table table, std::span<const std::string> arguments, const environment_view& environment,
        std::ostream& out, std::ostream& err);
int run(case_table table, std::span<const std::string> arguments, const environment_view& environment,
        std::ostream& out, std::ostream& err, const main_settings& settings);

// The process entry for a constant case table: reads the process command
// line and environment, runs, and exits the process with status 101 when the
// run failed. Returns normally on success. A table that leaves out a case
// the program defines with a case macro, or lists one name twice, is refused
// before anything runs: each such case is named on standard error and the
// process exits with status 101.
void test_main_static(case_table table, int argc, char** argv);
void test_main_static(case_table table, int argc, char** argv, const main_settings& settings);

// The process entry for a suite without a table: runs every case the
// program defines with a case macro, in ascending byte order of the names,
// as test_main_static does. Cases must be compiled into the executable
// itself (or an object library): a static library's object file that nothing
// else refers to is not linked, and its cases with it.
void test_main(int argc, char** argv);
void test_main(int argc, char** argv, const main_settings& settings);

namespace detail {
// The problems of `table` against the registered cases, one line each
// ("error: ..."), or empty when there are none.
std::string case_table_problems(case_table table);
}  // namespace detail

}  // namespace harness
