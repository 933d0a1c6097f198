#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "settings/configure.hpp"
#include "settings/help.hpp"
#include "settings/number_parse.hpp"
#include "settings/options.hpp"
#include "run_in_process.hpp"

namespace {

TEST(wrap_words, packs_words_into_rows_of_the_width) {
    using v = std::vector<std::string>;
    struct row {
        std::string line;
        std::size_t width;
        v expected;
    };
    // The text one two three is 13 characters long, so it fits a width of 13 exactly and breaks at
    // 12. In the long line the words up to run take 52 columns, and a blank plus the word on would
    // make 55, one more than the 54 allowed. Runs of blanks and tabs collapse to one blank, and a
    // word longer than the width gets a row to itself, uncut.
    const row rows[] = {
        {"", 10, v{}},
        {"   ", 10, v{}},
        {"one two three", 13, v{"one two three"}},
        {"one two three", 12, v{"one two", "three"}},
        {"  leading   and\tinner   blanks  ", 20, v{"leading and inner", "blanks"}},
        {"short averyveryverylongword x", 10, v{"short", "averyveryverylongword", "x"}},
        {"auto   = colorize if stdout is a tty and tests are run on serially (default);", 54,
         v{"auto = colorize if stdout is a tty and tests are run", "on serially (default);"}},
        // Characters, not bytes: "é" is one column.
        {"\xc3\xa9\xc3\xa9\xc3\xa9 ab", 6, v{"\xc3\xa9\xc3\xa9\xc3\xa9 ab"}},
    };
    for (const auto& r : rows) EXPECT_EQ(harness::wrap_words(r.line, r.width), r.expected) << r.line;
}

TEST(help_screen, lays_out_entries_in_24_columns) {
    const std::string help = harness::help_screen("suite");
    EXPECT_EQ(help.rfind("Usage: suite [OPTIONS] [FILTERS...]\n\nOptions:\n", 0), 0u);
    // The leading newline ties each text to the start of a line. Descriptions start after 24
    // columns: eight blanks and --logfile PATH make 22, and two more blanks fill the gap.
    // --include-ignored already reaches 25, so its description moves to the next line; the blank
    // left behind it is part of the expected output.
    for (const char* expected : {
             "\n        --logfile PATH  Write logs to the specified file (deprecated)\n",
             "\n        --include-ignored \n                        Run ignored and not ignored tests\n",
             "\n    -Z unstable-options Enable nightly-only flags:\n"
             "                        unstable-options = Allow use of experimental features\n",
             "\n    -h, --help          Display this message\n",
             "\n                        on serially (default);\n",
             "\n        --shuffle-seed SEED\n                        Run tests in random order; seed the random "
             "number\n"
             "                        generator with SEED\n\n\nThe FILTER string",
         })
        EXPECT_NE(help.find(expected), std::string::npos) << expected;
    EXPECT_EQ(help.find("nocapture"), std::string::npos);  // hidden
    EXPECT_EQ(help.substr(help.size() - 13), "these tests.\n");
    EXPECT_EQ(harness::help_screen("...").rfind("Usage: ... [OPTIONS]", 0), 0u);
}

TEST(parse_unsigned, gives_the_standard_reasons) {
    struct row {
        std::string text;
        std::string expected;  // the value, or the reason
    };
    // 18446744073709551615 is the greatest 64-bit value, and one more is the first to overflow. In
    // the row ending in x the overflow is met before the letter and decides the reason. One plus
    // sign is accepted, but a sign without digits counts as an invalid digit, not as an empty
    // text.
    const row rows[] = {
        {"0", "0"},
        {"+7", "7"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "number too large to fit in target type"},
        {"99999999999999999999x", "number too large to fit in target type"},
        {"", "cannot parse integer from empty string"},
        {"+", "invalid digit found in string"},
        {"-1", "invalid digit found in string"},
        {"++1", "invalid digit found in string"},
        {" 1", "invalid digit found in string"},
        {"1x", "invalid digit found in string"},
    };
    for (const auto& r : rows) {
        const auto parsed = harness::parse_unsigned(r.text);
        const std::string actual = std::holds_alternative<std::uint64_t>(parsed)
                                       ? std::to_string(std::get<std::uint64_t>(parsed))
                                       : std::get<harness::parse_failure>(parsed).reason;
        EXPECT_EQ(actual, r.expected) << '"' << r.text << '"';
    }
}

using harness_test::environment_of;

// Reduces a result to one string so that help, errors and success fit one table. Command line
// errors and harness failures get different prefixes, because the rows also pin which of the two
// is returned.
std::string outcome_of(const std::vector<std::string>& arguments, std::map<std::string, std::string> variables = {}) {
    const auto result = harness::build_run_config(arguments, environment_of(std::move(variables)));
    if (std::holds_alternative<harness::help_requested>(result)) return "help";
    if (const auto* error = std::get_if<harness::command_line_error>(&result)) return "error: " + error->message;
    if (const auto* failure = std::get_if<harness::harness_failure>(&result)) return "failure: " + failure->message;
    return "ok";
}

// The earliest failing step decides the message when several things are wrong.
TEST(run_config, reports_the_earliest_failing_step) {
    // An empty value is enough to allow unstable options: --format json with -Zunstable-options is
    // accepted under this map.
    const std::map<std::string, std::string> unstable{{"HARNESS_UNSTABLE", ""}};
    struct row {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> variables;
        std::string expected;
    };
    // What a row leaves unreported matters as much as its text. An unrecognized option is reported
    // ahead of -h, but -h wins over a thread count of 0. The thread count is judged before the
    // color, and the color before the format. --logfile takes the next argument as its value even
    // when it looks like an option. For --ensure-time --report-time the error names report-time,
    // so the order on the command line does not decide.
    const row rows[] = {
        {{"--bogus", "-h"}, {}, "error: Unrecognized option: 'bogus'"},
        {{"--bogus=1"}, {}, "error: Unrecognized option: 'bogus'"},
        {{"-qx"}, {}, "error: Unrecognized option: 'x'"},
        {{"-q\xc3\xa9"}, {}, "error: Unrecognized option: '\xc3\xa9'"},  // a letter is a whole character
        {{"-q", "--quiet"}, {}, "error: Option 'quiet' given more than once"},
        {{"-Za", "-Zb"}, unstable, "error: Option 'Z' given more than once"},
        {{"-Z"}, {}, "error: Argument to option 'Z' missing"},
        {{"--skip", "a", "--skip", "b"}, {}, "ok"},
        {{"--logfile", "--list"}, {}, "ok"},
        {{"-h", "--test-threads", "0"}, {}, "help"},
        {{"--format", "json", "-Z", "unstable-options"},
         {},
         "error: the option `Z` is only accepted on the nightly compiler"},
        {{"-Zunstable-options", "--format", "json"}, unstable, "ok"},
        {{"--force-run-in-process", "--fail-fast"},
         {},
         "error: The \"force-run-in-process\" flag is only accepted on the nightly compiler with -Z unstable-options"},
        {{"--ensure-time"},
         {},
         "error: The \"ensure-time\" flag is only accepted on the nightly compiler with -Z unstable-options"},
        {{"--ensure-time", "--report-time"},
         {},
         "error: The \"report-time\" flag is only accepted on the nightly compiler with -Z unstable-options"},
        {{"--shuffle-seed", "1", "--shuffle"},
         {},
         "error: The \"shuffle\" flag is only accepted on the nightly compiler with -Z unstable-options"},
        {{"--test-threads", "0", "--color", "x"}, {}, "error: argument for --test-threads must not be 0"},
        {{"--color", "x", "--format", "x"}, {}, "error: argument for --color must be auto, always, or never (was x)"},
        {{"--ignored", "--include-ignored", "--test-threads", "0"},
         {},
         "error: the options --include-ignored and --ignored are mutually exclusive"},
        {{"-Z", "unstable-options", "--report-time"},
         {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_TEST_TIME_UNIT", "1,2"}, {"HARNESS_TEST_TIME_INTEGRATION", "3"}},
         "failure: Duration variable HARNESS_TEST_TIME_INTEGRATION expected to have 2 numbers separated by comma, but "
         "got 3"},
        {{"-Z", "unstable-options", "--report-time"},
         {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_TEST_TIME_UNIT", "1,x"}},
         "failure: Duration value in variable HARNESS_TEST_TIME_UNIT is expected to be a number, but got x"},
        // The shuffle-seed variable is only read when unstable options are allowed.
        {{}, {{"HARNESS_TEST_SHUFFLE_SEED", "x"}}, "ok"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(outcome_of(r.arguments, r.variables), r.expected) << testing::PrintToString(r.arguments);
}

TEST(run_config, fills_every_field_from_its_option) {
    // After "--" every argument is a filter, even one that looks like an option.
    auto result = harness::build_run_config(
        std::vector<std::string>{"-q", "--exact", "--skip", "x", "f1", "--logfile", "log.txt", "--show-output",
                                 "--color=never", "--test-threads", "+3", "-Zunstable-options", "--ensure-time",
                                 "--shuffle-seed", "9", "--bench", "--", "-f2"},
        environment_of({{"HARNESS_UNSTABLE", "1"}, {"HARNESS_TEST_TIME_INTEGRATION", "20,30"}}));
    // Leaves the test on a help or error result; std::get on the next line would throw
    // std::bad_variant_access instead.
    ASSERT_TRUE(std::holds_alternative<harness::run_config>(result));
    const auto& config = std::get<harness::run_config>(result);
    EXPECT_EQ(config.format, harness::output_format::terse);
    EXPECT_TRUE(config.exact);
    EXPECT_EQ(config.skip_filters, std::vector<std::string>{"x"});
    EXPECT_EQ(config.filters, (std::vector<std::string>{"f1", "-f2"}));
    EXPECT_EQ(config.log_file, std::filesystem::path("log.txt"));
    EXPECT_TRUE(config.show_output);
    EXPECT_EQ(config.color, harness::color_setting::never);
    EXPECT_EQ(config.thread_count, std::optional<std::size_t>(3));
    EXPECT_TRUE(config.unstable_allowed);
    // --ensure-time is enough to fill in the time settings and to set fail_on_excess. The
    // variable's 20,30 gives warn first and critical second, in milliseconds.
    ASSERT_TRUE(config.time.has_value());
    EXPECT_TRUE(config.time->fail_on_excess);
    EXPECT_EQ(config.time->integration.warn, std::chrono::milliseconds(20));
    EXPECT_EQ(config.time->integration.critical, std::chrono::milliseconds(30));
    EXPECT_EQ(config.time->unit.critical, std::chrono::milliseconds(100));  // default kept
    EXPECT_EQ(config.shuffle_seed, std::optional<std::uint64_t>(9));
    EXPECT_TRUE(config.run_benchmarks);
    // The command line asks for benchmarks alone, which turns run_cases off.
    EXPECT_FALSE(config.run_cases);
}

TEST(run_config, reads_capture_and_shuffle_variables_unless_zero) {
    struct row {
        std::map<std::string, std::string> variables;
        std::vector<std::string> arguments;
        bool no_capture;
        bool shuffle;
    };
    // An empty value counts as on, while 0 has the same effect as leaving the variable out.
    // HARNESS_NOCAPTURE works without unstable options, unlike the shuffle variable.
    const row rows[] = {
        {{}, {}, false, false},
        {{{"HARNESS_NOCAPTURE", "1"}}, {}, true, false},
        {{{"HARNESS_NOCAPTURE", "0"}}, {}, false, false},
        {{{"HARNESS_NOCAPTURE", ""}}, {}, true, false},
        {{{"HARNESS_TEST_SHUFFLE", "1"}}, {}, false, false},  // needs unstable options
        {{{"HARNESS_TEST_SHUFFLE", "1"}, {"HARNESS_UNSTABLE", ""}}, {"-Z", "unstable-options"}, false, true},
        {{{"HARNESS_TEST_SHUFFLE", "0"}, {"HARNESS_UNSTABLE", ""}}, {"-Z", "unstable-options"}, false, false},
    };
    for (const auto& r : rows) {
        const auto result = harness::build_run_config(r.arguments, environment_of(r.variables));
        ASSERT_TRUE(std::holds_alternative<harness::run_config>(result));
        EXPECT_EQ(std::get<harness::run_config>(result).no_capture, r.no_capture)
            << testing::PrintToString(r.variables);
        EXPECT_EQ(std::get<harness::run_config>(result).shuffle, r.shuffle) << testing::PrintToString(r.variables);
    }
}

TEST(case_timeout, reads_positive_decimal_seconds_and_refuses_the_rest) {
    struct row {
        std::optional<std::string> value;
        std::optional<double> seconds;  // none: no limit, or refused when `refused`
        bool refused;
    };
    // Digits may be missing on one side of the point but not on both, so 2. and .5 pass and a lone
    // point does not. Exponents, inf, nan, a plus sign and a leading blank are refused, although
    // strtod would accept them. The last value consists of digits alone and is still refused, so
    // there is an upper bound too.
    const row rows[] = {
        {std::nullopt, std::nullopt, false},
        {"1", 1.0, false},
        {"0.25", 0.25, false},
        {"2.", 2.0, false},
        {".5", 0.5, false},
        {"007", 7.0, false},
        {"", std::nullopt, true},
        {"0", std::nullopt, true},
        {"0.0", std::nullopt, true},
        {"-1", std::nullopt, true},
        {"+1", std::nullopt, true},
        {"1e3", std::nullopt, true},
        {"inf", std::nullopt, true},
        {"nan", std::nullopt, true},
        {"1.2.3", std::nullopt, true},
        {".", std::nullopt, true},
        {" 1", std::nullopt, true},
        {"1s", std::nullopt, true},
        {"99999999999", std::nullopt, true},
    };
    for (const auto& r : rows) {
        std::map<std::string, std::string> variables;
        // An unset variable and an empty one are different cases: unset means no limit, empty is
        // refused. The map therefore gets an entry only when the row has a value.
        if (r.value) variables.emplace("HARNESS_CASE_TIMEOUT", *r.value);
        const auto result = harness::case_timeout_from_environment(environment_of(variables));
        const std::string shown = r.value.value_or("(unset)");
        if (r.refused) {
            ASSERT_TRUE(std::holds_alternative<harness::harness_failure>(result)) << shown;
            // The refused rows all carry a value, which is what allows it to be dereferenced here;
            // a new refused row needs one too.
            EXPECT_EQ(std::get<harness::harness_failure>(result).message,
                      "HARNESS_CASE_TIMEOUT is `" + *r.value + "`, should be a positive number of seconds.");
            continue;
        }
        using limit = std::optional<std::chrono::duration<double>>;
        ASSERT_TRUE(std::holds_alternative<limit>(result)) << shown;
        const auto& got = std::get<limit>(result);
        // A mismatch ends the test here, so once got holds a value the row's seconds can be read
        // as well.
        ASSERT_EQ(got.has_value(), r.seconds.has_value()) << shown;
        if (got) {
            EXPECT_DOUBLE_EQ(got->count(), *r.seconds) << shown;
        }
    }
}

}  // namespace
