// The command that runs one case again, as a POSIX shell splits it.

#include <gtest/gtest.h>

#include <string>

#include "report/reproduction.hpp"

namespace {

// A shuffle seed brings HARNESS_UNSTABLE=1 in front and `-Z unstable-options` behind, and the last
// member puts HARNESS_PROCESS_PER_CASE=1 first of all. Single quotes cannot hold a single quote,
// so `it's a case` closes them, adds `\'` and opens them again. An empty name becomes `''`, or
// `--exact` would have no argument.
TEST(reproduction_line, quotes_only_what_the_shell_would_split) {
    struct row {
        harness::reproduction what;
        std::string line;
    };
    const row rows[] = {
        {{"/b/suite", "plain_name", std::nullopt, false}, "/b/suite --exact plain_name"},
        {{"/b/suite", "mod::case", 42, false}, "HARNESS_UNSTABLE=1 /b/suite --exact mod::case -Z unstable-options --shuffle-seed 42"},
        {{"/b/suite", "it's a case", std::nullopt, true},
         "HARNESS_PROCESS_PER_CASE=1 /b/suite --exact 'it'\\''s a case'"},
        {{"/my dir/suite", "sums<int>", std::nullopt, false}, "'/my dir/suite' --exact 'sums<int>'"},
        {{"/b/suite", "", std::nullopt, false}, "/b/suite --exact ''"},
        {{"/b/suite", "a$b*", 7, true},
         "HARNESS_PROCESS_PER_CASE=1 HARNESS_UNSTABLE=1 /b/suite --exact 'a$b*' -Z unstable-options --shuffle-seed 7"},
    };
    for (const auto& [what, line] : rows) EXPECT_EQ(harness::reproduction_line(what), line);
}

}  // namespace
