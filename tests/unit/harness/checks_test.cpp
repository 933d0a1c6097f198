#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "harness/short_names.hpp"

namespace {

// The failure a check raised, or none when it passed.
template <class Check>
std::optional<harness::case_failure> failure_of(Check check) {
    try {
        check();
    } catch (const harness::case_failure& failure) {
        return failure;
    }
    return std::nullopt;
}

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

enum class colour : unsigned char { red = 2 };
enum plain_enum { minus = -3 };

struct money {
    long cents;
    bool operator==(const money&) const = default;
};
std::ostream& operator<<(std::ostream& out, const money& value) {
    return out << value.cents / 100 << "." << (value.cents % 100 < 10 ? "0" : "") << value.cents % 100 << " EUR";
}

std::string hex_address(const void* pointer) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, reinterpret_cast<std::uintptr_t>(pointer), 16).ptr;
    return "0x" + std::string(digits, end);
}

TEST(diagnostic, shows_every_kind_of_value_truthfully) {
    const int number = 7;
    const char* no_text = nullptr;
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
        {harness::diagnostic(colour::red), "2"},
        {harness::diagnostic(minus), "-3"},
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
    };
    for (const auto& row : rows) EXPECT_EQ(row.shown, row.expected);
    // A path is a range of paths: shown through its operator<< instead.
    EXPECT_EQ(harness::diagnostic(std::filesystem::path("a")), "\"a\"");
}

TEST(checks, equality_reports_show_doubles_characters_and_containers_as_they_are) {
    EXPECT_EQ(message_of([] { require_equal(0.1 + 0.2, 0.3); }),
              "assertion `left == right` failed\n  left: 0.30000000000000004\n right: 0.3");
    EXPECT_EQ(message_of([] { require_equal('b', 'c', "letter {} of {}", 'b', 2.5); }),
              "assertion `left == right` failed: letter b of 2.5\n  left: 'b'\n right: 'c'");
    EXPECT_EQ(message_of([] {
                  require_equal((std::vector{1, 2}), (std::vector{1, 3}), "{} items", std::vector{1, 2});
              }),
              "assertion `left == right` failed: [1, 2] items\n  left: [1, 2]\n right: [1, 3]");
    // Integers compare by value whatever their signedness.
    EXPECT_EQ(message_of([] { require_equal(-1, 4294967295u); }),
              "assertion `left == right` failed\n  left: -1\n right: 4294967295");
    EXPECT_EQ(message_of([] { require_not_equal(money{1}, money{1}, "{}", money{1}); }),
              "assertion `left != right` failed: 0.01 EUR\n  left: 0.01 EUR\n right: 0.01 EUR");
}

TEST(checks, require_reports_the_condition_as_written_or_the_filled_message) {
    const int code = 1;
    EXPECT_EQ(message_of([&] { require(code == 0 && code != 2); }), "assertion failed: code == 0 && code != 2");
    EXPECT_EQ(message_of([&] { require(code == 0, "exit code {} of {}, stderr: {}", code, "kiv", "oops"); }),
              "exit code 1 of kiv, stderr: oops");
    EXPECT_EQ(message_of([&] { require(code == 1, "never shown"); }), "(passed)");
}

TEST(checks, equality_reports_have_three_aligned_lines) {
    EXPECT_EQ(message_of([] { require_equal(1, 0); }), "assertion `left == right` failed\n  left: 1\n right: 0");
    EXPECT_EQ(message_of([] { require_equal(std::string("a\"b"), std::string("c"), "texts of {}", 7); }),
              "assertion `left == right` failed: texts of 7\n  left: \"a\\\"b\"\n right: \"c\"");
    EXPECT_EQ(message_of([] { require_not_equal(std::optional<int>(), std::optional<int>(), "must differ"); }),
              "assertion `left != right` failed: must differ\n  left: None\n right: None");
    EXPECT_EQ(message_of([] { require_equal(2, 2); }), "(passed)");
    EXPECT_EQ(message_of([] { require_not_equal(2, 3, "x"); }), "(passed)");
}

TEST(checks, must_succeed_describes_the_error) {
    const auto described = harness::describe_error(std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(described.rfind("not found: ", 0), 0u) << described;
    EXPECT_NE(described.find("(errno " + std::to_string(ENOENT) + ")"), std::string::npos) << described;

    EXPECT_EQ(message_of([] {
                  must_succeed_with("copying the tool", std::filesystem::copy_file("no/such/source", "no/such/target"));
              }).rfind("copying the tool: not found: ", 0),
              0u);
    EXPECT_EQ(message_of([] { must_succeed([]() -> int { throw std::runtime_error("bad thing"); }()); }),
              "an operation that had to succeed reported an error: bad thing");
    EXPECT_EQ(message_of([] { must_succeed_with("context", []() -> int { throw 5; }()); }),
              "context: exception of type int");
    int value = 0;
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
        guard held{released};
        must_succeed_with("outer", [] {
            require_equal(1, 2);
            return 0;
        }());
        later_step_ran = true;
    });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message.rfind("assertion `left == right` failed", 0), 0u);
    EXPECT_TRUE(released);
    EXPECT_FALSE(later_step_ran);
}

TEST(checks, failures_carry_the_position_of_the_check) {
    const unsigned line = __LINE__ + 1;
    const auto failure = failure_of([] { require(false); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->where.line(), line);
    // Compiled with the project root mapped away: a relative path.
    EXPECT_EQ(std::string(failure->where.file_name()), "tests/unit/harness/checks_test.cpp");
}

}  // namespace
