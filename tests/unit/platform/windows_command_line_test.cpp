#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <system_error>

namespace {

struct quoting_case {
    const char* label;
    std::vector<std::string> arguments;
    std::string line;
};

class quote_windows_command_line_test : public testing::TestWithParam<quoting_case> {};

TEST_P(quote_windows_command_line_test, crt_parser_gets_the_arguments_back) {
    EXPECT_EQ(platform::quote_windows_command_line(GetParam().arguments), GetParam().line);
}

// Expected lines follow the C runtime's parsing: 2n backslashes before a
// quote give n backslashes, 2n+1 give n and a literal quote; backslashes
// elsewhere are literal; argv[0] is taken up to its closing quote.
INSTANTIATE_TEST_SUITE_P(
    table, quote_windows_command_line_test,
    testing::Values(
        quoting_case{"nothing", {}, ""},
        quoting_case{"program_alone_is_quoted", {"C:\\bin\\kiv.exe"}, R"("C:\bin\kiv.exe")"},
        quoting_case{"program_with_blank", {"C:\\Program Files\\kiv.exe", "x"}, R"("C:\Program Files\kiv.exe" x)"},
        quoting_case{"plain_argument", {"p", "list"}, R"("p" list)"},
        quoting_case{"empty_argument_survives", {"p", "", "x"}, R"("p" "" x)"},
        quoting_case{"blank", {"p", "a b"}, R"("p" "a b")"}, quoting_case{"tab", {"p", "a\tb"}, "\"p\" \"a\tb\""},
        quoting_case{"line_break", {"p", "a\nb"}, "\"p\" \"a\nb\""},
        quoting_case{"quote", {"p", "a\"b"}, R"("p" "a\"b")"}, quoting_case{"lone_quote", {"p", "\""}, R"("p" "\"")"},
        quoting_case{"backslashes_alone_are_literal", {"p", "a\\\\b\\"}, R"("p" a\\b\)"},
        quoting_case{"backslash_before_quote", {"p", "a\\\"b"}, R"("p" "a\\\"b")"},
        quoting_case{"two_backslashes_before_quote", {"p", "\\\\\""}, R"("p" "\\\\\"")"},
        quoting_case{"trailing_backslash_in_quoted", {"p", "a b\\"}, R"("p" "a b\\")"},
        quoting_case{"trailing_backslashes_in_quoted", {"p", "C:\\my dir\\\\"}, R"("p" "C:\my dir\\\\")"},
        quoting_case{"backslash_inside_quoted", {"p", "C:\\my dir\\x"}, R"("p" "C:\my dir\x")"}),
    [](const testing::TestParamInfo<quoting_case>& info) { return std::string(info.param.label); });

// A system_error, which the tool's callers of the process runner catch.
TEST(quote_windows_command_line, program_name_with_a_quote_is_rejected) {
    try {
        platform::quote_windows_command_line({"a\"b.exe"});
        FAIL() << "quoted a program name with a quote";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::invalid_argument);
    }
}

}  // namespace
