/*
 * Compares the command line that reproduction_line builds with the exact text from which the
 * Windows C runtime recovers the same arguments: double quotes around words with spaces.
 */
#include <gtest/gtest.h>

#include <string>

#include "reproduction.hpp"

namespace {

TEST(reproduction, quotes_only_the_words_that_need_it_for_the_windows_runtime) {
    struct row {
        harness::reproduction what;
        std::string line;
    };
    // `say "hi"` needs both measures: outer quotes for the space and a backslash before each inner
    // quote.
    const row rows[] = {
        {{"C:/b/suite.exe", "mod::case_1", std::nullopt, false}, "C:/b/suite.exe --exact mod::case_1"},
        {{"C:/b/suite.exe", "mod::case", 42, true},
         "HARNESS_PROCESS_PER_CASE=1 C:/b/suite.exe --exact mod::case --shuffle-seed 42"},
        {{"C:/my dir/suite.exe", "a b", std::nullopt, false}, "\"C:/my dir/suite.exe\" --exact \"a b\""},
        {{"C:/b/suite.exe", "say \"hi\"", std::nullopt, false}, "C:/b/suite.exe --exact \"say \\\"hi\\\"\""},
    };
    for (const auto& [what, line] : rows) EXPECT_EQ(harness::reproduction_line(what), line);
}

}  // namespace
