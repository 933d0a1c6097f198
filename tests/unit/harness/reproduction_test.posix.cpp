/*
 * Compares the command line that reproduction_line builds from a program path and a case name with
 * the exact text a POSIX shell needs to pass both on unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "reproduction.hpp"

namespace {

TEST(reproduction, quotes_only_the_words_that_need_it_for_a_posix_shell) {
    struct row {
        harness::reproduction what;
        std::string line;
    };
    // `it's` needs three pieces, `'it'`, `\'` and `'s'`, which the shell joins into one word
    // again.
    const row rows[] = {
        {{"/b/suite", "mod::case_1", std::nullopt, false}, "/b/suite --exact mod::case_1"},
        {{"/b/suite", "mod::case", 42, true}, "HARNESS_PROCESS_PER_CASE=1 /b/suite --exact mod::case --shuffle-seed 42"},
        {{"/my dir/suite", "it's", std::nullopt, false}, "'/my dir/suite' --exact 'it'\\''s'"},
        {{"/b/suite", "a$b*", std::nullopt, false}, "/b/suite --exact 'a$b*'"},
        {{"/b/suite", "", std::nullopt, false}, "/b/suite --exact ''"},
    };
    for (const auto& [what, line] : rows) EXPECT_EQ(harness::reproduction_line(what), line);
}

}  // namespace
