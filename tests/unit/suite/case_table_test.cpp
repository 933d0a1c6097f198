// The case table as the harness receives it, and the source positions of
// the descriptors checked against the suite file itself.

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/case.hpp"
#include "suite_fixtures.hpp"

namespace {

std::vector<std::string> suite_source_lines() {
    std::ifstream in(SUITE_SOURCE_PATH, std::ios::binary);
    EXPECT_TRUE(in) << SUITE_SOURCE_PATH;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(case_table, holds_17_cases_in_ascending_byte_order_of_their_names) {
    ASSERT_EQ(suite::case_table.size(), 17u);
    // Strictly ascending neighbours also rule out two cases with the same name.
    for (std::size_t i = 1; i < suite::case_table.size(); ++i)
        EXPECT_LT(std::string_view(suite::case_table[i - 1]->name), std::string_view(suite::case_table[i]->name));
    EXPECT_EQ(suite::case_table.front()->name, "chain_root_still_uses_stdio_relay");
    EXPECT_EQ(suite::case_table.back()->name, "under_wrapper_env_without_handoff_polls_normally");
}

TEST(case_table, only_the_chain_root_case_is_ignored_with_its_reason) {
    for (const auto* descriptor : suite::case_table) {
        SCOPED_TRACE(std::string(descriptor->name));
        if (descriptor->name == "chain_root_still_uses_stdio_relay") {
            EXPECT_TRUE(descriptor->ignored);
            EXPECT_EQ(descriptor->ignore_reason,
                      "negative-control: long-running subprocess fixture deferred; positive assertion in "
                      "handoff_child_defers_via_sentinel_exit_code");
        } else {
            EXPECT_FALSE(descriptor->ignored);
            // Tests the pointer, not the length: an empty but present reason has non-null data and
            // would fail here.
            EXPECT_EQ(descriptor->ignore_reason.data(), nullptr);
        }
        EXPECT_EQ(descriptor->kind, harness::case_kind::integration);
        EXPECT_EQ(descriptor->should_fail, harness::expected_failure::none);
        EXPECT_FALSE(descriptor->compile_fail);
        EXPECT_FALSE(descriptor->no_run);
        EXPECT_NE(descriptor->body, nullptr);
    }
}

TEST(case_table, positions_name_each_case_where_the_suite_file_defines_it) {
    const auto lines = suite_source_lines();
    std::set<unsigned> lines_used;
    for (const auto* descriptor : suite::case_table) {
        SCOPED_TRACE(std::string(descriptor->name));
        EXPECT_EQ(descriptor->source_file, "tests/handoff_integration.cpp");
        EXPECT_EQ(descriptor->end_line, descriptor->start_line);
        // The end column is exclusive: a 5-byte name at column 10 ends at column 15.
        EXPECT_EQ(descriptor->end_col, descriptor->start_col + descriptor->name.size());
        // These bounds must stop the test before the indexing below: both positions count from 1,
        // and an unsigned 0 less 1 would wrap to a huge index.
        ASSERT_GE(descriptor->start_line, 1u);
        ASSERT_LE(descriptor->start_line, lines.size());
        ASSERT_GE(descriptor->start_col, 1u);
        const auto& line = lines[descriptor->start_line - 1];
        ASSERT_LE(descriptor->end_col - 1, line.size()) << line;
        // With start column 10 and 5 bytes, this compares indexes 9 to 13; index 14, the end
        // column less 1, must then hold the comma or parenthesis that closes the name.
        EXPECT_EQ(line.substr(descriptor->start_col - 1, descriptor->name.size()), descriptor->name) << line;
        // The whole name, not a prefix of a longer one.
        EXPECT_TRUE(line.find_first_of(",)", descriptor->end_col - 1) == descriptor->end_col - 1) << line;
        // The insertion reports false for a line already taken, so no two cases may claim the same
        // one.
        EXPECT_TRUE(lines_used.insert(descriptor->start_line).second);
    }
}

}  // namespace
