// The command that runs one case again, as the C runtime splits it.

#include <gtest/gtest.h>

#include <string>

#include "report/reproduction.hpp"

namespace {

// Unlike in the POSIX table, a backslash alone is enough to get the path quoted, though it has no
// blank: `C:\b\suite.exe` is quoted and `C:/b/suite.exe` stays bare. Inside the quotes a double
// quote becomes `\"`, while backslashes before other characters stay single.
TEST(reproduction_line, quotes_only_what_the_runtime_would_split) {
    struct row {
        harness::reproduction what;
        std::string line;
    };
    const row rows[] = {
        {{"C:/b/suite.exe", "plain_name", std::nullopt, false}, "C:/b/suite.exe --exact plain_name"},
        {{"C:\\b\\suite.exe", "mod::case", 42, false}, "HARNESS_UNSTABLE=1 \"C:\\b\\suite.exe\" --exact mod::case -Z unstable-options --shuffle-seed 42"},
        {{"C:/b/suite.exe", "a \"quoted\" case", std::nullopt, true},
         "HARNESS_PROCESS_PER_CASE=1 C:/b/suite.exe --exact \"a \\\"quoted\\\" case\""},
        {{"C:/my dir/suite.exe", "x", std::nullopt, false}, "\"C:/my dir/suite.exe\" --exact x"},
    };
    for (const auto& [what, line] : rows) EXPECT_EQ(harness::reproduction_line(what), line);
}

}  // namespace
