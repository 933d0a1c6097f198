/*
 * Tests the parts of running a process that need no process: merging overrides into environment
 * entries, turning a wait time into a millisecond count, and joining output read in pieces. The
 * merge takes its name comparison as an argument, so exact and case-insensitive matching are both
 * tested on every platform. The output case plays the reader's loop: ask for space, fill some of
 * it, commit the count filled, and take the whole at the end.
 */
#include "process_common.hpp"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using platform::detail::apply_environment_overrides;
using platform::detail::wait_limit_ms;
using entries = std::vector<std::string>;
using overrides = std::vector<std::pair<std::string, std::string>>;

bool exact(std::string_view a, std::string_view b) {
    return a == b;
}

// The sizes are compared first because std::equal here reads `b` for the length of `a`. The casts
// keep negative char values out of toupper, where they are undefined.
bool ascii_caseless(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// HOMEDIR shares a prefix with HOME and must stay: the whole name is compared. A replaced entry
// keeps its place, a new one goes to the end.
TEST(environment_overrides, replace_existing_and_add_new_names) {
    const entries result = apply_environment_overrides<char>(
        {"HOME=/old", "PATH=/bin", "HOMEDIR=/keep"}, overrides{{"HOME", "/new"}, {"ZET_HOME", "/new/.zet"}}, exact);
    EXPECT_EQ(result, (entries{"HOME=/new", "PATH=/bin", "HOMEDIR=/keep", "ZET_HOME=/new/.zet"}));
}

// A=1 becomes A=y in place and the second entry, A=3, is dropped. For C the last value is empty,
// which sets "C=" and does not remove the name.
TEST(environment_overrides, later_override_of_a_name_wins_and_duplicates_go) {
    const entries result = apply_environment_overrides<char>(
        {"A=1", "B=2", "A=3"}, overrides{{"A", "x"}, {"A", "y"}, {"C", "=v="}, {"C", ""}}, exact);
    EXPECT_EQ(result, (entries{"A=y", "B=2", "C="}));
}

TEST(environment_overrides, names_compare_by_the_given_rule) {
    EXPECT_EQ(apply_environment_overrides<char>({"Path=C:\\w"}, overrides{{"PATH", "x"}}, exact),
              (entries{"Path=C:\\w", "PATH=x"}));
    // The entry takes the override's spelling of the name, PATH, and not the one it had.
    EXPECT_EQ(apply_environment_overrides<char>({"Path=C:\\w"}, overrides{{"PATH", "x"}}, ascii_caseless),
              (entries{"PATH=x"}));
}

// The name here is "=C:", so the separator is the second equals sign; splitting at the first would
// give an empty name.
TEST(environment_overrides, hidden_drive_entries_keep_their_leading_equals_sign) {
    const entries result = apply_environment_overrides<char>({"=C:=C:\\dir", "A=1"}, overrides{{"A", "2"}}, exact);
    EXPECT_EQ(result, (entries{"=C:=C:\\dir", "A=2"}));
}

TEST(environment_overrides, names_that_cannot_be_expressed_are_rejected) {
    // An empty name, an equals sign in the name, and a NUL in name or value. The explicit lengths
    // keep the NULs in the strings.
    for (const auto& bad :
         overrides{{"", "v"}, {"A=B", "v"}, {std::string("A\0B", 3), "v"}, {"A", std::string("v\0", 2)}}) {
        EXPECT_THROW(apply_environment_overrides<char>({}, overrides{bad}, exact), std::system_error) << bad.first;
    }
}

TEST(wait_limit, whole_milliseconds_with_out_of_range_meaning_no_limit) {
    using std::chrono::milliseconds;
    EXPECT_EQ(wait_limit_ms(std::nullopt), std::nullopt);
    EXPECT_EQ(wait_limit_ms(milliseconds(20000)), 20000u);
    EXPECT_EQ(wait_limit_ms(milliseconds(0)), 0u);
    EXPECT_EQ(wait_limit_ms(milliseconds(-5)), 0u);
    EXPECT_EQ(wait_limit_ms(milliseconds(0xFFFFFFFELL)), 0xFFFFFFFEu);
    EXPECT_EQ(wait_limit_ms(milliseconds(0xFFFFFFFFLL)), std::nullopt);
    // Cut to 32 bits, 2^40 would be 0 and the wait would end at once, so the range is checked
    // before narrowing.
    EXPECT_EQ(wait_limit_ms(milliseconds(1LL << 40)), std::nullopt);
}

}  // namespace

// Reads of every size, split across block ends, come back whole and in
// order; nothing read gives an empty string.
TEST(output_blocks, joins_what_was_read_across_blocks) {
    using platform::detail::output_blocks;
    for (const std::size_t total : {std::size_t{0}, std::size_t{1}, output_blocks::first_block,
                                    output_blocks::first_block * 3 + 5, output_blocks::largest_block * 2 + 1}) {
        output_blocks blocks;
        std::string expected;
        std::size_t step = 1;
        while (expected.size() < total) {
            const auto space = blocks.space();
            // The piece is bounded by the space offered, so a large step ends exactly at a block's
            // end. An empty space would never let this loop finish.
            const std::size_t count = std::min({step, space.size(), total - expected.size()});
            // Each letter follows from the byte's position in the whole output, so a lost or
            // misplaced piece shows.
            for (std::size_t i = 0; i < count; ++i) space[i] = static_cast<char>('a' + (expected.size() + i) % 26);
            expected.append(space.data(), count);
            blocks.commit(count);
            // Steps run 1, 4, 13, 40 and so on, from tiny reads to ones larger than a block.
            step = step * 3 + 1;
        }
        EXPECT_EQ(blocks.take(), expected) << total << " bytes";
    }
}
