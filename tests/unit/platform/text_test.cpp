/*
 * Checks the text helpers shared by all platforms: replacing invalid UTF-8, cutting text to a byte
 * limit, and carrying UTF-8 through a path. The first two run over tables of input and expected
 * output. Expected bytes are spelled as escapes, so the results do not depend on the source
 * encoding.
 */
#include "platform/text.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// U+FFFD, the replacement character, in UTF-8.
const std::string fffd = "\xEF\xBF\xBD";

struct lossy_case {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* label;
    std::string bytes;
    std::string text;
};

class lossy_utf8_test : public testing::TestWithParam<lossy_case> {};

TEST_P(lossy_utf8_test, replaces_each_maximal_subpart) {
    EXPECT_EQ(platform::lossy_utf8(GetParam().bytes), GetParam().text);
}

// A maximal subpart is the longest run of bytes that could still begin a valid character, and each
// gives one replacement. E1 80 41 gives one and then "A", since E1 80 is a good start; ED A0 80
// gives three, since A0 may not follow ED and neither A0 nor 80 can start a character.
INSTANTIATE_TEST_SUITE_P(
    vectors, lossy_utf8_test,
    testing::Values(lossy_case{"empty", "", ""}, lossy_case{"ascii_with_nul", "a\0b"s, "a\0b"s},
                    lossy_case{"valid_multibyte", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
                               "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
                    lossy_case{"lone_continuation",
                               "a\x80"
                               "b",
                               "a" + fffd + "b"},
                    lossy_case{"bytes_never_valid", "\xFF\xFE\xF5", fffd + fffd + fffd},
                    lossy_case{"overlong_two_byte", "\xC0\xAF", fffd + fffd},
                    lossy_case{"overlong_four_byte", "\xF0\x80\x80\x41", fffd + fffd + fffd + "A"},
                    lossy_case{"truncated_three_byte", "\xE1\x80\x41", fffd + "A"},
                    lossy_case{"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
                    lossy_case{"above_max_code_point", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
                    lossy_case{"truncated_at_end", "ok\xF0\x9F\x98", "ok" + fffd},
                    // The Unicode standard's worked example of maximal subparts.
                    lossy_case{"standard_example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                               "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d"}),
    [](const testing::TestParamInfo<lossy_case>& info) { return std::string(info.param.label); });

TEST(utf8_prefix, never_splits_a_character) {
    struct row {
        std::string text;
        std::size_t max;
        std::string expected;
    };
    // The limit counts bytes, not characters: 14 letters and a two-byte character make 16, so a
    // limit of 15 drops the whole character and leaves 14 bytes.
    const row rows[] = {
        {"short", 15, "short"},
        {"exactly_fifteen", 15, "exactly_fifteen"},
        {"sixteen_bytes_xx", 15, "sixteen_bytes_x"},
        {"abcdefghijklmn\xc3\xa9", 15, "abcdefghijklmn"},         // "é" would straddle the cut
        {"abcdefghijklm\xc3\xa9x", 15, "abcdefghijklm\xc3\xa9"},  // "é" fits whole
        {"abcdefghijkl\xe2\x82\xac", 14, "abcdefghijkl"},         // "€" would straddle
        {"", 15, ""},
    };
    for (const auto& r : rows) EXPECT_EQ(platform::utf8_prefix(r.text, r.max), r.expected) << r.text;
}

TEST(path_text, utf8_round_trips_through_a_path) {
    const std::string text = "dir/\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.txt";
    EXPECT_EQ(platform::lossy_path_text(platform::path_from_utf8(text)), text);
}

}  // namespace
