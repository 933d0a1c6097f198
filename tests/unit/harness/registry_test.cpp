#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "harness/case.hpp"
#include "harness/main.hpp"
#include "entry/registered_cases.hpp"

namespace {

const unsigned registered_here_line = __LINE__ + 1;
// Its position is part of an expected message below, so moving this definition means updating that
// text. Column 14 is where the name starts, after the 13 characters of `HARNESS_CASE(`.
HARNESS_CASE(registered_here) {}
HARNESS_IGNORED_CASE(registered_ignored, "listed too") {}

TEST(registry, a_table_that_leaves_out_a_defined_case_is_refused_naming_it) {
    const harness::case_descriptor* table[] = {&registered_ignored_case};
    const auto problems = harness::detail::case_table_problems(table);
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    EXPECT_NE(problems.find("error: the case `registered_here` defined at tests" + sep + "unit" + sep + "harness" +
                            sep + "registry_test.cpp:" + std::to_string(registered_here_line) +
                            ":14 is missing from the case table\n"),
              std::string::npos)
        << problems;
    EXPECT_EQ(problems.find("`registered_ignored`"), std::string::npos) << problems;
}

TEST(registry, a_table_that_lists_a_case_twice_is_refused_naming_it) {
    const harness::case_descriptor* table[] = {&registered_here_case, &registered_ignored_case, &registered_here_case};
    const auto problems = harness::detail::case_table_problems(table);
    EXPECT_NE(problems.find("error: the case table lists `registered_here` 2 times\n"), std::string::npos) << problems;
    EXPECT_EQ(problems.find("lists `registered_ignored`"), std::string::npos) << problems;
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

// Two cases of one name, both defined (made by hand here; a suite gets
// them from two files): a table that lists one of them, twice or once,
// still leaves the other out.
harness::case_descriptor twin(const char* file, unsigned line) {
    harness::case_descriptor descriptor;
    descriptor.name = "twin";
    descriptor.source_file = file;
    descriptor.start_line = line;
    descriptor.start_col = 1;
    return descriptor;
}
const harness::case_descriptor twin_listed = twin("tests/a_test.cpp", 3);
const harness::case_descriptor twin_left_out = twin("tests/b_test.cpp", 7);
const harness::detail::case_registration twin_listed_registered(twin_listed);
const harness::detail::case_registration twin_left_out_registered(twin_left_out);

TEST(registry, a_case_left_out_is_found_beside_a_listed_case_of_the_same_name) {
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    const std::string left_out = "error: the case `twin` defined at tests" + sep + "b_test.cpp:7:1 is missing";
    const std::string listed = "`twin` defined at tests" + sep + "a_test.cpp";
    const harness::case_descriptor* once[] = {&twin_listed};
    const harness::case_descriptor* twice[] = {&twin_listed, &twin_listed};
    for (const auto table : {std::span<const harness::case_descriptor* const>(once),
                             std::span<const harness::case_descriptor* const>(twice)}) {
        const auto problems = harness::detail::case_table_problems(table);
        EXPECT_NE(problems.find(left_out), std::string::npos) << problems;
        EXPECT_EQ(problems.find(listed), std::string::npos) << problems;
    }
    // Listed by the other descriptor of its name first, it is not missing.
    const harness::case_descriptor* both[] = {&twin_left_out, &twin_listed, &twin_listed};
    const auto problems = harness::detail::case_table_problems(both);
    EXPECT_EQ(problems.find("`twin` defined at"), std::string::npos) << problems;
    // Two cases of one name are named by where they stand, not counted.
    EXPECT_NE(problems.find("error: the cases defined at tests" + sep + "a_test.cpp:3:1 and tests" + sep +
                            "b_test.cpp:7:1 are both named `twin`\n"),
              std::string::npos)
        << problems;
}

// The check keeps the names it was given in a table sized by their number:
// at every size about a power of two, a full run of distinct names
// included, a case left out is named and no listed case is.
TEST(registry, a_table_of_any_size_that_leaves_out_a_case_is_refused_naming_it) {
    for (const std::size_t size : {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 128}) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < size; ++i) names.push_back("listed_" + std::to_string(i));
        std::vector<harness::case_descriptor> listed(size);
        std::vector<const harness::case_descriptor*> table;
        for (std::size_t i = 0; i < size; ++i) {
            listed[i].name = names[i];
            listed[i].source_file = "tests/listed_test.cpp";
            table.push_back(&listed[i]);
        }
        const auto problems = harness::detail::case_table_problems(table);
        EXPECT_NE(problems.find("error: the case `registered_here` defined at "), std::string::npos) << size;
        EXPECT_EQ(problems.find("listed_"), std::string::npos) << size << "\n" << problems;
    }
}

}  // namespace
