// The command that runs one case again, for each shell: the variables the
// run needs, the seed of the case's round, each word quoted as that shell
// and the program's runtime split it back.

#include <gtest/gtest.h>

#include <string>

#include "report/reproduction.hpp"

namespace {

using platform::shell;

TEST(reproduction_line, sets_what_the_run_needs_and_quotes_for_the_shell) {
    struct row {
        harness::reproduction what;
        shell kind;
        std::string line;
    };
    const row rows[] = {
        {{"/b/suite", "plain_name", std::nullopt, false}, shell::posix, "/b/suite --exact plain_name"},
        {{"/b/suite", "mod::case", 42, false}, shell::posix,
         "HARNESS_UNSTABLE=1 /b/suite --exact mod::case -Z unstable-options --shuffle-seed 42"},
        {{"/b/suite", "it's a case", std::nullopt, true}, shell::posix,
         "HARNESS_PROCESS_PER_CASE=1 /b/suite --exact 'it'\\''s a case'"},
        {{"/my dir/suite", "sums<int>", std::nullopt, false}, shell::posix, "'/my dir/suite' --exact 'sums<int>'"},
        {{"/b/suite", "", std::nullopt, false}, shell::posix, "/b/suite --exact ''"},
        {{"/b/suite", "a$b*", 7, true}, shell::posix,
         "HARNESS_PROCESS_PER_CASE=1 HARNESS_UNSTABLE=1 /b/suite --exact 'a$b*' -Z unstable-options --shuffle-seed 7"},
        {{"C:/b/suite.exe", "plain_name", std::nullopt, false}, shell::cmd, "C:/b/suite.exe --exact plain_name"},
        {{"C:\\b\\suite.exe", "mod::case", 42, false}, shell::cmd,
         "set HARNESS_UNSTABLE=1&& \"C:\\b\\suite.exe\" --exact mod::case -Z unstable-options --shuffle-seed 42"},
        {{"C:/b/suite.exe", "a \"quoted\" case", std::nullopt, true}, shell::cmd,
         "set HARNESS_PROCESS_PER_CASE=1&& C:/b/suite.exe --exact ^\"a \\^\"quoted\\^\" case^\""},
        {{"C:/my dir/suite.exe", "sums<int>", 7, true}, shell::cmd,
         "set HARNESS_PROCESS_PER_CASE=1&& set HARNESS_UNSTABLE=1&& \"C:/my dir/suite.exe\" --exact sums^<int^> "
         "-Z unstable-options --shuffle-seed 7"},
    };
    for (const auto& [what, kind, line] : rows) EXPECT_EQ(harness::reproduction_line(what, kind), line);
}

TEST(reproduction_line, of_an_outcome_takes_the_seed_of_its_round_else_the_runs) {
    harness::case_descriptor descriptor;
    descriptor.name = "mod::case";
    harness::case_outcome outcome;
    outcome.descriptor = &descriptor;
    const harness::reproduction_settings run{"/b/suite", 40, true};
    const auto expected = [](std::optional<std::uint64_t> seed, bool process_per_case) {
        return harness::reproduction_line({"/b/suite", "mod::case", seed, process_per_case});
    };
    EXPECT_EQ(harness::reproduction_line(run, outcome), expected(40, true));
    outcome.round_seed = 41;
    EXPECT_EQ(harness::reproduction_line(run, outcome), expected(41, true));
    outcome.round_seed.reset();
    EXPECT_EQ(harness::reproduction_line({"/b/suite", std::nullopt, false}, outcome), expected(std::nullopt, false));
}

}  // namespace
