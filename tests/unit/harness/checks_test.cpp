#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "harness/checks.hpp"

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
