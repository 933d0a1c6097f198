/*
 * Pins down what the harness's checks say and do: how values are shown, the exact text of failure
 * reports, the position a failure carries, and how the quoted arguments of a check are split
 * again. Most tests put a check in a lambda and hand it to message_of, which runs it through
 * failure_of; that catches the harness::case_failure a failing check throws and leaves its
 * message, or "(passed)", to compare with the expected text. The larger tests collect such pairs
 * in a table and compare them in a loop at the end. Tests share no mutable state, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "harness/case_failure.hpp"
#include "harness/describe_error.hpp"
#include "harness/diagnostic.hpp"
#include "harness/short_names.hpp"

namespace inventory {
// Sits in a named namespace because reports print the type's qualified name,
// inventory::out_of_stock. Being a runtime_error and not a logic_error, it serves both as a
// derived type that matches and as a type that does not.
struct out_of_stock : std::runtime_error {
    using std::runtime_error::runtime_error;
};
}  // namespace inventory

namespace {

// The failure a check raised, or none when it passed.
template <class Check>
std::optional<harness::case_failure> failure_of(Check check) {
    // Only a case_failure is caught: any other exception leaves the helper and fails the test
    // through GoogleTest, so it cannot be mistaken for a check's report.
    try {
        check();
    } catch (const harness::case_failure& failure) {
        // Copied into the optional, since the exception object does not outlive its handler.
        return failure;
    }
    return std::nullopt;
}

// The HARNESS_CHECK forms are expected to throw here just as the HARNESS_REQUIRE forms do; a
// report delivered in another way would come out as "(passed)". With several checks in one lambda,
// the first that fails decides the message.
template <class Check>
std::string message_of(Check check) {
    const auto failure = failure_of(check);
    return failure ? failure->message : "(passed)";
}

TEST(diagnostic, quotes_and_escapes_texts) {
    struct row {
        std::string text;
        std::string expected;
    };
    const row rows[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
        {std::string("nul\0end", 7), "\"nul\\0end\""},
        {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
        {"it's", "\"it's\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"bad \xff byte \xc3", "\"bad \\xff byte \\xc3\""},
    };
    for (const auto& r : rows) EXPECT_EQ(harness::diagnostic(r.text), r.expected) << r.expected;
    EXPECT_EQ(harness::diagnostic(-42), "-42");
    EXPECT_EQ(harness::diagnostic(true), "true");
    EXPECT_EQ(harness::diagnostic(std::optional<int>()), "None");
    EXPECT_EQ(harness::diagnostic(std::optional<std::string>("x")), "Some(\"x\")");
}

// The underlying type is a character type, so a display that passed the value on as it is would
// print the control character 2 instead of the digit.
enum class colour : unsigned char { red = 2 };
// An unscoped enum converts to int by itself, yet has to be shown with its type's name and not as
// a bare -3.
enum plain_enum { minus = -3 };

struct money {
    long cents;
    bool operator==(const money&) const = default;
};
// The cents are padded to two digits: 1205 gives 12, a point, a "0" because 5 is below 10, then 5,
// so "12.05 EUR"; 5 gives "0.05 EUR".
std::ostream& operator<<(std::ostream& out, const money& value) {
    return out << value.cents / 100 << "." << (value.cents % 100 < 10 ? "0" : "") << value.cents % 100 << " EUR";
}

// Spells an address independently of the code under test, in lower-case digits with no leading
// zeros. to_chars writes no closing NUL, so the string is built up to the end pointer it returns;
// 32 characters are ample for the 16 digits of a 64-bit address.
std::string hex_address(const void* pointer) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, reinterpret_cast<std::uintptr_t>(pointer), 16).ptr;
    return "0x" + std::string(digits, end);
}

TEST(diagnostic, shows_every_kind_of_value_truthfully) {
    const int number = 7;
    const char* no_text = nullptr;
    const int triple[] = {1, 2, 3};
    // Floating-point values are expected with the fewest digits that read back as the same value:
    // 0.1 + 0.2 is not the double nearest 0.3 and needs 17 digits, while 0.1f needs one. A char of
    // 0x80 or above is no whole UTF-8 character and shows as a byte, whereas the char32_t U+00E9
    // shows as the character itself. The signed and unsigned char types count as numbers.
    const struct {
        std::string shown;
        std::string expected;
    } rows[] = {
        {harness::diagnostic(0.1 + 0.2), "0.30000000000000004"},
        {harness::diagnostic(0.3), "0.3"},
        {harness::diagnostic(0.1f), "0.1"},
        {harness::diagnostic(-2.5e-300), "-2.5e-300"},
        {harness::diagnostic(1.0), "1"},
        // x87's 64-bit significand (Linux and mingw alike) needs 20 digits
        // where a double would show 17.
        {harness::diagnostic(1.0L / 3), "0.33333333333333333334"},
        {harness::diagnostic(0.1L), "0.1"},
        {harness::diagnostic('b'), "'b'"},
        {harness::diagnostic('\''), "'\\''"},
        {harness::diagnostic('"'), "'\"'"},
        {harness::diagnostic('\n'), "'\\n'"},
        {harness::diagnostic('\x01'), "'\\u{1}'"},
        {harness::diagnostic(static_cast<char>(0x7f)), "'\\u{7f}'"},
        {harness::diagnostic(static_cast<char>(0x80)), "'\\x80'"},
        {harness::diagnostic(static_cast<char>(0xe9)), "'\\xe9'"},
        {harness::diagnostic(U'\u00e9'), "'\xc3\xa9'"},
        {harness::diagnostic(static_cast<signed char>(-5)), "-5"},
        {harness::diagnostic(static_cast<std::uint8_t>(200)), "200"},
        {harness::diagnostic(&number), hex_address(&number)},
        {harness::diagnostic(static_cast<const int*>(nullptr)), "null"},
        {harness::diagnostic(nullptr), "null"},
        {harness::diagnostic(no_text), "null"},
        {harness::diagnostic(""), "\"\""},  // empty, not null
        {harness::diagnostic(static_cast<const char*>("")), "\"\""},
        {harness::diagnostic(colour::red), "(anonymous namespace)::colour(2)"},
        {harness::diagnostic(minus), "(anonymous namespace)::plain_enum(-3)"},
        {harness::diagnostic(std::vector<int>{1, 2, 3}), "[1, 2, 3]"},
        {harness::diagnostic(std::vector<std::string>{}), "[]"},
        {harness::diagnostic(std::vector<std::vector<char>>{{'a'}, {}}), "[['a'], []]"},
        {harness::diagnostic(std::map<int, std::string>{{1, "one"}, {2, "two"}}), "[(1, \"one\"), (2, \"two\")]"},
        {harness::diagnostic(std::pair(1.5, 'x')), "(1.5, 'x')"},
        {harness::diagnostic(std::tuple<>()), "()"},
        {harness::diagnostic(std::make_tuple(std::optional<int>(), std::string("t"), true)), "(None, \"t\", true)"},
        {harness::diagnostic(std::optional<double>(0.5)), "Some(0.5)"},
        {harness::diagnostic(money{1205}), "12.05 EUR"},
        {harness::diagnostic(std::vector<money>{{5}}), "[0.05 EUR]"},
        // An array is a range before it is tuple-like; a text of the
        // harness's own is a text, not a range of characters.
        {harness::diagnostic(std::array<int, 2>{4, 5}), "[4, 5]"},
        {harness::diagnostic(triple), "[1, 2, 3]"},
        {harness::diagnostic(std::string_view("sv")), "\"sv\""},
        {harness::diagnostic(harness::text("own")), "\"own\""},
        {harness::diagnostic(std::numeric_limits<long long>::min()), "-9223372036854775808"},
        {harness::diagnostic(std::numeric_limits<unsigned long long>::max()), "18446744073709551615"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.shown, row.expected);
    // A path is a range of paths: shown through its operator<< instead.
    EXPECT_EQ(harness::diagnostic(std::filesystem::path("a")), "\"a\"");
}

TEST(checks, equality_reports_show_doubles_characters_and_containers_as_they_are) {
    EXPECT_EQ(message_of([] { require_equal(0.1 + 0.2, 0.3); }),
              "assertion `left == right` failed\n  left: 0.30000000000000004\n right: 0.3");
    // The same character appears in two forms: bare where it fills a placeholder of the message,
    // quoted where it is shown as an operand.
    EXPECT_EQ(message_of([] { require_equal('b', 'c', "letter {} of {}", 'b', 2.5); }),
              "assertion `left == right` failed: letter b of 2.5\n  left: 'b'\n right: 'c'");
    EXPECT_EQ(message_of([] {
                  require_equal((std::vector{1, 2}), (std::vector{1, 3}), "{} items", std::vector{1, 2});
              }),
              "assertion `left == right` failed: [1, 2] items\n  left: [1, 2]\n right: [1, 3]");
    // Integers compare by value whatever their signedness.
    EXPECT_EQ(message_of([] { require_equal(-1, 4294967295u); }),
              "assertion `left == right` failed\n  left: -1\n right: 4294967295");
    // The built-in == would convert -1 to unsigned, giving 4294967295 where int has 32 bits, and
    // call the two equal. Both orders are tried because the signed operand may stand on either
    // side.
    EXPECT_EQ(message_of([] { require_equal(4294967295u, -1); }),
              "assertion `left == right` failed\n  left: 4294967295\n right: -1");
    EXPECT_EQ(message_of([] { require_not_equal(money{1}, money{1}, "{}", money{1}); }),
              "assertion `left != right` failed: 0.01 EUR\n  left: 0.01 EUR\n right: 0.01 EUR");
}

TEST(checks, require_reports_the_condition_as_written_or_the_filled_message) {
    const int code = 1;
    EXPECT_EQ(message_of([&] { require(code == 0 && code != 2); }), "assertion failed: code == 0 && code != 2");
    // A given message takes the place of the "assertion failed" text altogether, and texts fill
    // its placeholders without quotes.
    EXPECT_EQ(message_of([&] { require(code == 0, "exit code {} of {}, stderr: {}", code, "kiv", "oops"); }),
              "exit code 1 of kiv, stderr: oops");
    EXPECT_EQ(message_of([&] { require(code == 1, "never shown"); }), "(passed)");
    // A message's text argument that is a null pointer is named, not taken as empty.
    EXPECT_EQ(message_of([&] { require(code == 0, "program {}", static_cast<const char*>(nullptr)); }),
              "program null");
    // The short name's report is the condition alone, a comparison too;
    // HARNESS_REQUIRE adds the operands.
    EXPECT_EQ(message_of([&] { require(code == 0); }), "assertion failed: code == 0");
    EXPECT_EQ(message_of([&] { HARNESS_REQUIRE(code == 0); }), "assertion failed: code == 0\n  left: 1\n right: 0");
}

TEST(checks, equality_reports_have_three_aligned_lines) {
    EXPECT_EQ(message_of([] { require_equal(1, 0); }), "assertion `left == right` failed\n  left: 1\n right: 0");
    EXPECT_EQ(message_of([] { require_equal(std::string("a\"b"), std::string("c"), "texts of {}", 7); }),
              "assertion `left == right` failed: texts of 7\n  left: \"a\\\"b\"\n right: \"c\"");
    // Two empty optionals compare equal, so a check that they differ has to fail even though there
    // is no value to compare.
    EXPECT_EQ(message_of([] { require_not_equal(std::optional<int>(), std::optional<int>(), "must differ"); }),
              "assertion `left != right` failed: must differ\n  left: None\n right: None");
    EXPECT_EQ(message_of([] { require_equal(2, 2); }), "(passed)");
    EXPECT_EQ(message_of([] { require_not_equal(2, 3, "x"); }), "(passed)");
}

TEST(checks, must_succeed_describes_the_error) {
    const auto described = harness::describe_error(std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(described.rfind("not found: ", 0), 0u) << described;
    // The number comes from the platform's ENOENT, so it is not written into the expected text;
    // the system's own wording between prefix and number is left unchecked.
    EXPECT_NE(described.find("(errno " + std::to_string(ENOENT) + ")"), std::string::npos) << described;

    // rfind with position 0 can match only at the start, so this compares the beginning alone;
    // what follows depends on the platform and library.
    EXPECT_EQ(message_of([] {
                  must_succeed_with("copying the tool", std::filesystem::copy_file("no/such/source", "no/such/target"));
              }).rfind("copying the tool: not found: ", 0),
              0u);
    // The exception is thrown while the argument is being evaluated, so the check has to wrap that
    // evaluation: an ordinary function would be entered too late to catch it.
    EXPECT_EQ(message_of([] { must_succeed([]() -> int { throw std::runtime_error("bad thing"); }()); }),
              "an operation that had to succeed reported an error: bad thing");
    EXPECT_EQ(message_of([] { must_succeed_with("context", []() -> int { throw 5; }()); }),
              "context: exception of type int");
    int value = 0;
    // The addition outside the check shows that it yields the value of its expression: 41 from
    // stoi, plus 1, gives the 42 compared below.
    EXPECT_EQ(message_of([&] { value = must_succeed(std::stoi("41")) + 1; }), "(passed)");
    EXPECT_EQ(value, 42);
}

TEST(checks, must_be_present_yields_the_value_or_fails) {
    EXPECT_EQ(message_of([] { (void)must_be_present(std::optional<int>()); }),
              "a value that had to be present was absent");
    EXPECT_EQ(must_be_present(std::optional<std::string>("x")), "x");
}

// A failed check stops the body at once and releases what it holds; a
// failure raised inside a must-succeed step is not rewrapped.
TEST(checks, a_failure_stops_the_body_and_unwinds) {
    bool released = false;
    bool later_step_ran = false;
    struct guard {
        bool& released;
        ~guard() { released = true; }
    };
    const auto failure = failure_of([&] {
        // Constructed before the failing step, so its destructor runs only if the failure unwinds
        // the lambda as an exception does.
        guard held{released};
        must_succeed_with("outer", [] {
            require_equal(1, 2);
            return 0;
        }());
        later_step_ran = true;
    });
    ASSERT_TRUE(failure.has_value());
    // Matching at the very start also shows that the surrounding step did not put its own "outer:
    // " in front of the inner message.
    EXPECT_EQ(failure->message.rfind("assertion `left == right` failed", 0), 0u);
    EXPECT_TRUE(released);
    EXPECT_FALSE(later_step_ran);
}

TEST(checks, failures_carry_the_position_of_the_check) {
    // Has to stay directly above the check it measures: __LINE__ + 1 names the next line, so
    // anything put between the two makes the expected number wrong.
    const unsigned line = __LINE__ + 1;
    const auto failure = failure_of([] { require(false); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->where.line(), line);
    // Compiled with the project root mapped away: a relative path.
    EXPECT_EQ(std::string(failure->where.file_name()), "tests/unit/harness/checks_test.cpp");
}

// The stringified arguments of a check, split again: literals (quotes
// they escape included), raw strings and digit separators hold no
// separating comma; brackets and template argument lists do, each only
// under its own reading.
TEST(checks, quoted_arguments_split_where_the_reading_says) {
    using harness::detail::argument_at;
    using harness::detail::argument_commas;
    using harness::detail::argument_count;
    // The three readings differ in what shields a comma: parentheses and quotes alone, as in macro
    // expansion, then braces as well, then template argument lists on top of that.
    constexpr auto pre = argument_commas::preprocessor;
    constexpr auto brackets = argument_commas::brackets;
    constexpr auto templates = argument_commas::brackets_and_templates;
    // For "std::vector<int>{1, 2}, x" the first reading splits at both commas and gives three
    // pieces, the second of them "2}"; with braces respected only the last comma separates. The
    // template reading can also take too much: "a < b, c > d" then looks like one argument list
    // and counts as 1. A shift or an arrow must not open or close such a list.
    const struct {
        std::string_view text;
        argument_commas commas;
        std::size_t count;
        std::string_view second;
    } rows[] = {
        {"f(a, b), c", pre, 2, "c"},
        {"std::vector<int>{1, 2}, x", pre, 3, "2}"},
        {"std::vector<int>{1, 2}, x", brackets, 2, "x"},
        {"m, std::map<int, int>{{1, 2}}", brackets, 3, "std::map<int"},
        {"m, std::map<int, int>{{1, 2}}", templates, 2, "std::map<int, int>{{1, 2}}"},
        {"std::map<int, std::vector<int>>, y", templates, 2, "y"},
        {"a < b, c > d", brackets, 2, "c > d"},
        {"a < b, c > d", templates, 1, ""},
        {"(a < b), c", templates, 2, "c"},
        {"x << 2, y", templates, 2, "y"},
        {"p->size(), 3", templates, 2, "3"},
        {"\"a, b\", ','", pre, 2, "','"},
        {"\"he said \\\"hi, bye\", x", pre, 2, "x"},
        {"'\\'', ','", pre, 2, "','"},
        {"R\"x(a\", b)x\", 2", pre, 2, "2"},
        {"1'000, 2", pre, 2, "2"},
        {"  ", pre, 0, ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(argument_count(row.text, row.commas), row.count) << row.text;
        // Index 1 is the second argument, counted from zero. It comes without the space after the
        // comma, and as an empty text when there is no second argument.
        EXPECT_EQ(argument_at(row.text, 1, row.commas), row.second) << row.text;
    }
}

// Each check takes a braced or templated argument whole.
TEST(checks, braced_and_templated_arguments_reach_every_check_whole) {
    const std::vector<int> v{1, 2};
    const std::map<int, int> m{{1, 2}};
    // All these checks have to hold for the result to be "(passed)", since the first failure would
    // end the lambda with its own message.
    EXPECT_EQ(message_of([&] {
                  HARNESS_REQUIRE(v == std::vector<int>{1, 2});
                  HARNESS_REQUIRE(std::is_same_v<std::map<int, int>::mapped_type, int>, "{}", std::vector<int>{3, 4});
                  HARNESS_REQUIRE_EQUAL(v, std::vector<int>{1, 2});
                  HARNESS_REQUIRE_NOT_EQUAL(v, std::vector<int>{1, 3}, "{}", std::pair<int, int>{1, 2});
                  HARNESS_CHECK(m == std::map<int, int>{{1, 2}});
                  HARNESS_CHECK_EQUAL(m, std::map<int, int>{{1, 2}});
                  HARNESS_CHECK_NOT_EQUAL(m, std::map<int, int>{{1, 3}});
                  HARNESS_REQUIRE_THROWS_AS(std::vector<int>{1, 2}.at(2), std::out_of_range);
                  // The entry for key 1 is 2, so the conditional takes its throwing branch. Commas
                  // stand both in the expression and in the expected message, and neither kind may
                  // shift where one argument ends and the next begins.
                  HARNESS_CHECK_THROWS_WITH(
                      std::map<int, int>{{1, 2}}.at(1) == 2 ? throw std::runtime_error("a, b") : 0, "a, b");
                  HARNESS_REQUIRE_NOTHROW(std::vector<int>{1, 2}.at(1));
              }),
              "(passed)");
    EXPECT_EQ(message_of([&] {
                  HARNESS_REQUIRE(v == std::vector<int>{1, 3});
              }),
              "assertion failed: v == std::vector<int>{1, 3}\n  left: [1, 2]\n right: [1, 3]");
}

// The HARNESS_REQUIRE_ forms keep their three lines; the HARNESS_CHECK_
// forms add the expressions that read otherwise than their values.
TEST(checks, equality_checks_that_go_on_show_the_expressions_as_written) {
    const std::map<int, int> m{{1, 2}};
    // With 1 and 2, a < b is true and a > b is false, so the pair "a < b, a > b" makes an equality
    // check fail. Its text could also be read as a single template argument list, yet the report
    // has to name two separate expressions.
    const int a = 1, b = 2;
    const std::string greeting = "hi";
    // An expression line appears only where the source text differs from the value shown: for a +
    // 1 against 3 the left side gets one, as it reads 2, while the literal 3 gets none.
    const struct {
        std::string message;
        std::string expected;
    } rows[] = {
        {message_of([&] {
             // The message and its argument follow the right operand and must not end up in the
             // text of the right expression.
             HARNESS_CHECK_EQUAL(m, std::map<int, int>{{1, 3}}, "map of {}", 1);
         }),
         "assertion `left == right` failed: map of 1\n  left: [(1, 2)]\n right: [(1, 3)]\n"
         "  left expression: m\n right expression: std::map<int, int>{{1, 3}}"},
        {message_of([&] {
             HARNESS_REQUIRE_EQUAL(m, std::map<int, int>{{1, 3}});
         }),
         "assertion `left == right` failed\n  left: [(1, 2)]\n right: [(1, 3)]"},
        {message_of([&] { HARNESS_CHECK_EQUAL(a + 1, 3); }),
         "assertion `left == right` failed\n  left: 2\n right: 3\n  left expression: a + 1"},
        // A comparison reads as a template argument list to a formatter too.
        // clang-format off
        {message_of([&] { HARNESS_CHECK_EQUAL(a < b, a > b); }),
         "assertion `left == right` failed\n  left: true\n right: false\n  left expression: a < b\n"
         " right expression: a > b"},
        // clang-format on
        {message_of([&] { HARNESS_CHECK_NOT_EQUAL(a, 1); }),
         "assertion `left != right` failed\n  left: 1\n right: 1\n  left expression: a"},
        {message_of([&] { HARNESS_REQUIRE_NOT_EQUAL(b, 2); }),
         "assertion `left != right` failed\n  left: 2\n right: 2"},
        {message_of([&] { require_not_equal(b, 2); }), "assertion `left != right` failed\n  left: 2\n right: 2"},
        {message_of([&] { HARNESS_CHECK(a == b, "{} against {}", a, b); }), "1 against 2\n  left: 1\n right: 2"},
        {message_of([&] { HARNESS_CHECK(a == b); }), "assertion failed: a == b\n  left: 1\n right: 2"},
        // A literal's escaped quote does not end it, nor free its comma.
        {message_of([&] { HARNESS_CHECK_EQUAL(std::string("he said \"hi, bye"), greeting); }),
         "assertion `left == right` failed\n  left: \"he said \\\"hi, bye\"\n right: \"hi\"\n"
         "  left expression: std::string(\"he said \\\"hi, bye\")\n right expression: greeting"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.message, row.expected);
}

TEST(checks, exception_checks_say_what_was_expected_and_what_happened) {
    const std::vector<int> stock{1, 2};
    // A type that does not match is reported as such, even when the message is the right one:
    // runtime_error("none") fails a check for logic_error with "none" because of its type. Only
    // when the type fits and the message differs are both messages shown as left and right. An int
    // has no message to compare, so it fails every check for one, even with the text "42".
    const struct {
        std::string message;
        std::string expected;
    } rows[] = {
        {message_of([&] { HARNESS_REQUIRE_THROWS(stock.at(5)); }), "(passed)"},
        {message_of([&] { HARNESS_REQUIRE_THROWS(stock.at(1)); }),
         "expected `stock.at(1)` to throw an exception, but nothing was thrown"},
        // A derived type is the type asked for, as in a catch clause.
        {message_of([&] { HARNESS_REQUIRE_THROWS_AS(stock.at(5), std::logic_error); }), "(passed)"},
        {message_of([&] { HARNESS_REQUIRE_THROWS_AS(stock.at(0), std::out_of_range); }),
         "expected `stock.at(0)` to throw std::out_of_range, but nothing was thrown"},
        {message_of([] { HARNESS_REQUIRE_THROWS_AS(throw inventory::out_of_stock("none\nleft"), std::logic_error); }),
         "expected `throw inventory::out_of_stock(\"none\\nleft\")` to throw std::logic_error, but it threw "
         "inventory::out_of_stock: \"none\\nleft\""},
        {message_of([] { HARNESS_CHECK_THROWS_AS(throw 42, std::exception); }),
         "expected `throw 42` to throw std::exception, but it threw int"},
        {message_of([] { HARNESS_REQUIRE_THROWS_WITH(throw std::runtime_error("bad input"), "bad input"); }),
         "(passed)"},
        {message_of([] { HARNESS_CHECK_THROWS_WITH(throw std::runtime_error("bad value"), std::string("bad input")); }),
         "expected `throw std::runtime_error(\"bad value\")` to throw an exception with the message \"bad input\", "
         "but it threw std::runtime_error with another message\n  left: \"bad value\"\n right: \"bad input\""},
        {message_of([] { HARNESS_CHECK_THROWS_WITH(throw std::runtime_error("hi"), "he said \"hi, bye"); }),
         "expected `throw std::runtime_error(\"hi\")` to throw an exception with the message "
         "\"he said \\\"hi, bye\", but it threw std::runtime_error with another message\n"
         "  left: \"hi\"\n right: \"he said \\\"hi, bye\""},
        {message_of([] { HARNESS_REQUIRE_THROWS_WITH(throw 42, "42"); }),
         "expected `throw 42` to throw an exception with the message \"42\", but it threw int, which has no message"},
        {message_of([] { HARNESS_REQUIRE_THROWS_WITH(static_cast<void>(0), "x"); }),
         "expected `static_cast<void>(0)` to throw an exception with the message \"x\", but nothing was thrown"},
        {message_of(
             [] { HARNESS_REQUIRE_THROWS_WITH_AS(throw inventory::out_of_stock("none"), "none", std::runtime_error); }),
         "(passed)"},
        {message_of([] { HARNESS_CHECK_THROWS_WITH_AS(throw std::runtime_error("none"), "none", std::logic_error); }),
         "expected `throw std::runtime_error(\"none\")` to throw std::logic_error with the message \"none\", but it "
         "threw std::runtime_error: \"none\""},
        {message_of([] { HARNESS_REQUIRE_THROWS_WITH_AS(throw std::logic_error("some"), "none", std::logic_error); }),
         "expected `throw std::logic_error(\"some\")` to throw std::logic_error with the message \"none\", but it "
         "threw std::logic_error with another message\n  left: \"some\"\n right: \"none\""},
        {message_of([&] { HARNESS_REQUIRE_NOTHROW(stock.at(1)); }), "(passed)"},
        {message_of([] { HARNESS_CHECK_NOTHROW(throw inventory::out_of_stock("boom")); }),
         "expected `throw inventory::out_of_stock(\"boom\")` not to throw, but it threw inventory::out_of_stock: "
         "\"boom\""},
    };
    for (const auto& row : rows) EXPECT_EQ(row.message, row.expected);
}

// A check failing inside the expression is the case's failure, not an
// exception the expression threw: it passes through every exception check.
TEST(checks, a_failed_check_passes_through_the_exception_checks_untouched) {
    const std::string inner = "assertion `left == right` failed\n  left: 1\n right: 2";
    // Without special treatment the failure would count as the exception asked for, and the check
    // would pass over a failed comparison inside it.
    EXPECT_EQ(message_of([] { HARNESS_REQUIRE_THROWS(require_equal(1, 2)); }), inner);
    EXPECT_EQ(message_of([] { HARNESS_CHECK_THROWS_AS(require_equal(1, 2), std::exception); }), inner);
    EXPECT_EQ(message_of([] { HARNESS_REQUIRE_THROWS_WITH(require_equal(1, 2), "x"); }), inner);
    // Here the danger is the reverse: reported as an unwanted exception, the failure would lose
    // its own message.
    EXPECT_EQ(message_of([] { HARNESS_REQUIRE_NOTHROW(require_equal(1, 2)); }), inner);
    // As in the position test above, this line and the check have to stay next to each other.
    const unsigned line = __LINE__ + 1;
    const auto failure = failure_of([] { HARNESS_CHECK_NOTHROW(require(false)); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->where.line(), line);
    // The report is that of the inner check, with no word from the outer one about an exception.
    EXPECT_EQ(failure->message, "assertion failed: false");
}

}  // namespace
