#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness/case.hpp"
#include "harness/main.hpp"

namespace {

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
    EXPECT_EQ(problems.find("`registered_ignored`"), std::string::npos) << problems;
}

TEST(registry, a_table_that_lists_a_case_twice_is_refused_naming_it) {
    const harness::case_descriptor* table[] = {&registered_here_case, &registered_ignored_case, &registered_here_case};
    const auto problems = harness::detail::case_table_problems(table);
    EXPECT_NE(problems.find("error: the case table lists `registered_here` 2 times\n"), std::string::npos) << problems;
}

// Repeats counted per name whatever the order of the table, the last name
// of the sorted table included; reported in name order; and a case listed
// more than once is still not missing.
TEST(registry, repeats_are_counted_per_name_in_name_order_and_are_not_missing) {
    const harness::case_descriptor* table[] = {&registered_ignored_case, &registered_here_case,
                                               &registered_ignored_case, &registered_here_case,
                                               &registered_ignored_case};
    const auto problems = harness::detail::case_table_problems(table);
    const auto here = problems.find("error: the case table lists `registered_here` 2 times\n");
    const auto ignored = problems.find("error: the case table lists `registered_ignored` 3 times\n");
    ASSERT_NE(here, std::string::npos) << problems;
    ASSERT_NE(ignored, std::string::npos) << problems;
    EXPECT_LT(here, ignored) << problems;
    EXPECT_EQ(problems.find("`registered_here` defined at"), std::string::npos) << problems;
    EXPECT_EQ(problems.find("`registered_ignored` defined at"), std::string::npos) << problems;
}

}  // namespace
