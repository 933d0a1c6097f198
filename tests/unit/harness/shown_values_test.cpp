// The diagnostic form of the standard library's vocabulary types and of a
// type that gives its own, as every report shows them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "harness/diagnostic.hpp"

namespace shop {
// The underlying type is a character type, so the expected "shop::colour(2)" shows that the value
// is written as a number and not as the character with code 2.
enum class colour : unsigned char { red = 2 };
// An unscoped enum converts to int by itself; it must still show its type name, and a negative
// value must keep its sign.
enum size { small = -1 };

// A type of the suite's that names its own form.
struct sku {
    int number;
};
// Declared in the namespace of its argument, where argument-dependent lookup finds it although the
// harness header comes earlier. It passes the number on to harness::diagnostic, so sku{42} becomes
// "sku#42".
std::string harness_diagnostic(const sku& value) {
    return "sku#" + harness::diagnostic(value.number);
}
// One that could be shown as a range, but says otherwise.
struct shelf {
    std::vector<int> items;
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
};
// Returns a plain C string where the form for sku returns std::string; both kinds of result are
// accepted. With begin() and end() present, shelf{{1, 2}} could also be shown as "[1, 2]", and
// this function must take precedence.
const char* harness_diagnostic(const shelf&) {
    return "a shelf";
}
}  // namespace shop

namespace {

using namespace std::chrono_literals;

TEST(shown_values, vocabulary_types_show_their_contents) {
    // A variant shows the index of its active alternative, not the type: "seven" selects the
    // string at index 1. An empty optional inside an optional stays visible as "Some(None)". A
    // duration whose period has no unit name shows the ratio in seconds, and a denominator of 1 is
    // dropped: ratio<1, 3> gives "2[1/3]s" and ratio<7> gives "2[7]s".
    const struct {
        std::string shown;
        std::string expected;
    } rows[] = {
        {harness::diagnostic(std::nullopt), "None"},
        {harness::diagnostic(std::optional<int>()), "None"},
        {harness::diagnostic(std::optional<std::string>("x")), "Some(\"x\")"},
        {harness::diagnostic(std::optional<std::optional<int>>(std::optional<int>())), "Some(None)"},
        {harness::diagnostic(std::variant<int, std::string>(7)), "variant(0: 7)"},
        {harness::diagnostic(std::variant<int, std::string>("seven")), "variant(1: \"seven\")"},
        {harness::diagnostic(std::variant<std::monostate, int>()), "variant(0: monostate)"},
        {harness::diagnostic(std::monostate()), "monostate"},
        {harness::diagnostic(std::pair(1.5, 'x')), "(1.5, 'x')"},
        {harness::diagnostic(std::tuple<int, std::optional<int>, std::string>(1, std::nullopt, "t")),
         "(1, None, \"t\")"},
        {harness::diagnostic(shop::colour::red), "shop::colour(2)"},
        {harness::diagnostic(shop::small), "shop::size(-1)"},
        {harness::diagnostic(std::byte{0x2a}), "0x2a"},
        {harness::diagnostic(std::byte{0}), "0x00"},
        {harness::diagnostic(1500ms), "1500ms"},
        {harness::diagnostic(3s), "3s"},
        {harness::diagnostic(2min), "2min"},
        {harness::diagnostic(5h), "5h"},
        {harness::diagnostic(10ns), "10ns"},
        {harness::diagnostic(7us), "7\xc2\xb5s"},
        {harness::diagnostic(std::chrono::duration<double>(0.25)), "0.25s"},
        {harness::diagnostic(std::chrono::duration<int, std::ratio<1, 3>>(2)), "2[1/3]s"},
        {harness::diagnostic(std::chrono::duration<int, std::ratio<7>>(2)), "2[7]s"},
        {harness::diagnostic(std::filesystem::path("dir/file \"x\".txt")), "\"dir/file \\\"x\\\".txt\""},
        {harness::diagnostic(std::filesystem::path()), "\"\""},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all the wrong rows.
    for (const auto& row : rows) EXPECT_EQ(row.shown, row.expected);
}

TEST(shown_values, characters_and_texts_of_every_character_type_are_quoted) {
    // Needs a typed pointer: a bare nullptr would not say which character type the missing text
    // has.
    const wchar_t* no_text = nullptr;
    // Wide characters and texts come out as UTF-8. U+1F600 takes two char16_t units but is one
    // character, so it must give the same four bytes, f0 9f 98 80, from a UTF-16 string as from a
    // char32_t. 0xd800 is half of such a pair standing alone, and 0x110000 lies just past the last
    // code point, 0x10ffff; neither can be encoded, so both appear as escapes.
    const struct {
        std::string shown;
        std::string expected;
    } rows[] = {
        {harness::diagnostic(L'x'), "'x'"},
        {harness::diagnostic(u'\u00e9'), "'\xc3\xa9'"},
        {harness::diagnostic(U'\U0001F600'), "'\xf0\x9f\x98\x80'"},
        {harness::diagnostic(u8'a'), "'a'"},
        // A char8_t above 0x7f is part of an encoded character, as a char is.
        {harness::diagnostic(static_cast<char8_t>(0xc3)), "'\\xc3'"},
        {harness::diagnostic(std::wstring(L"caf\u00e9 \"x\"")), "\"caf\xc3\xa9 \\\"x\\\"\""},
        {harness::diagnostic(std::u8string(u8"caf\u00e9\n")), "\"caf\xc3\xa9\\n\""},
        {harness::diagnostic(std::u16string(u"\U0001F600\t")), "\"\xf0\x9f\x98\x80\\t\""},
        {harness::diagnostic(std::u32string(U"\u20ac")), "\"\xe2\x82\xac\""},
        {harness::diagnostic(std::u16string_view(u"ab")), "\"ab\""},
        {harness::diagnostic(L"wide"), "\"wide\""},
        {harness::diagnostic(static_cast<const char16_t*>(u"ptr")), "\"ptr\""},
        {harness::diagnostic(no_text), "null"},
        // A unit that is no character is shown as the unit it is.
        {harness::diagnostic(std::u16string(1, static_cast<char16_t>(0xd800))), "\"\\u{d800}\""},
        {harness::diagnostic(std::u32string(1, static_cast<char32_t>(0x110000))), "\"\\u{110000}\""},
        {harness::diagnostic(std::u16string(u"\x01")), "\"\\u{1}\""},
    };
    for (const auto& row : rows) EXPECT_EQ(row.shown, row.expected);
}

TEST(shown_values, containers_nest_and_a_type_may_name_its_own_form) {
    // The elements of a map are pairs, hence the parentheses inside the brackets. The sku rows
    // check that a type's own form is also used when the value sits inside a vector or an
    // optional, not just when it is passed directly.
    const struct {
        std::string shown;
        std::string expected;
    } rows[] = {
        {harness::diagnostic(std::vector<std::vector<int>>{{1, 2}, {}, {3}}), "[[1, 2], [], [3]]"},
        {harness::diagnostic(std::map<std::string, std::vector<int>>{{"a", {1}}, {"b", {}}}),
         "[(\"a\", [1]), (\"b\", [])]"},
        {harness::diagnostic(std::map<int, std::map<int, char>>{{1, {{2, 'x'}}}}), "[(1, [(2, 'x')])]"},
        {harness::diagnostic(std::set<std::pair<int, std::string>>{{1, "x"}}), "[(1, \"x\")]"},
        {harness::diagnostic(std::vector<std::optional<std::variant<int, std::string>>>{std::nullopt, 3}),
         "[None, Some(variant(0: 3))]"},
        {harness::diagnostic(shop::sku{42}), "sku#42"},
        {harness::diagnostic(std::vector<shop::sku>{{1}, {2}}), "[sku#1, sku#2]"},
        {harness::diagnostic(std::optional<shop::sku>(shop::sku{3})), "Some(sku#3)"},
        {harness::diagnostic(shop::shelf{{1, 2}}), "a shelf"},
        // In a message's placeholder too.
        {harness::fill("{} and {}", shop::sku{5}, shop::colour::red), "sku#5 and shop::colour(2)"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.shown, row.expected);
}

}  // namespace
