/*
 * Checks what case_table_problems says about a hand-written case table: a defined case that is
 * left out is named with its position, and one listed twice with its count. Each case macro also
 * defines a descriptor, the case name plus `_case`, whose address goes into the tables.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness/case.hpp"
#include "harness/main.hpp"

namespace {

// Its position is part of an expected message below, so moving this definition means updating that
// text. Column 14 is where the name starts, after the 13 characters of `HARNESS_CASE(`.
HARNESS_CASE(registered_here) {}
HARNESS_IGNORED_CASE(registered_ignored, "listed too") {}

TEST(registry, a_table_that_leaves_out_a_defined_case_is_refused_naming_it) {
    const harness::case_descriptor* table[] = {&registered_ignored_case};
    const auto problems = harness::detail::case_table_problems(table);
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    EXPECT_NE(problems.find("error: the case `registered_here` defined at tests" + sep + "unit" + sep + "harness" +
                            sep + "registry_test.cpp:11:14 is missing from the case table\n"),
              std::string::npos)
        << problems;
    // The ignored case is in the table, so being ignored must not get it reported.
    EXPECT_EQ(problems.find("`registered_ignored`"), std::string::npos) << problems;
}

TEST(registry, a_table_that_lists_a_case_twice_is_refused_naming_it) {
    const harness::case_descriptor* table[] = {&registered_here_case, &registered_ignored_case, &registered_here_case};
    const auto problems = harness::detail::case_table_problems(table);
    EXPECT_NE(problems.find("error: the case table lists `registered_here` 2 times\n"), std::string::npos) << problems;
}

}  // namespace
