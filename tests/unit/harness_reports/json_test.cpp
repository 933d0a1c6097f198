/*
 * Feeds the JSON reporter hand-built descriptors and outcomes and compares the text it writes,
 * down to member order and spacing. One test replays a whole run through run_json; the others call
 * the reporter's callbacks directly and read what gathered in a recording_output. Since an
 * expected string could itself be malformed JSON, three of the tests also put the lines through
 * nlohmann::json.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "report_fixture.hpp"
#include "reporters/reporters.hpp"

namespace {

using harness::outcome_kind;
using report_test::descriptor;
using report_test::outcome;

// The newline that ends the text adds no empty last entry: "a\nb\n" and "a\nb" both give two
// lines. A missing final newline therefore does not show here and has to be checked on the text
// itself.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The 3 handed to replay is the number of filtered-out cases, which comes back as "filtered_out":
// 3 in the closing suite event.
std::string run_json(const std::vector<harness::case_outcome>& outcomes, bool show_output = false) {
    harness::run_config config;
    config.show_output = show_output;
    report_test::recording_output out;
    const auto reporter = harness::make_json_reporter(out, config);
    report_test::replay(*reporter, outcomes, 3);
    return out.text;
}

TEST(json_reporter, writes_one_event_per_line_in_order) {
    // A case_outcome refers to its descriptor by pointer, so the descriptors are named locals that
    // outlive the replay.
    const auto pass = descriptor("alpha"), fail = descriptor("beta"), late = descriptor("gamma"),
               skip = descriptor("delta", "needs a \"network\""), plain_skip = descriptor("eps");
    const std::string text = run_json({
        outcome(pass, outcome_kind::passed, "quiet output"),
        outcome(fail, outcome_kind::failed, "\nthread 'beta' (7) panicked at a.cpp:1:2:\nboom\n"),
        outcome(late, outcome_kind::failed_for_time, "", 1.5),
        outcome(skip, outcome_kind::ignored),
        outcome(plain_skip, outcome_kind::ignored),
    });
    // The passing case's output is left out because show_output is false, while the failing case's
    // output is written. The case over its time limit counts as a failure, so beta and gamma make
    // "failed": 2, and its empty output gives no stdout member. An ignored case has a message only
    // when its descriptor gives a reason.
    const std::vector<std::string> expected = {
        R"({ "type": "suite", "event": "started", "test_count": 5 })",
        R"({ "type": "test", "event": "started", "name": "alpha" })",
        R"({ "type": "test", "name": "alpha", "event": "ok" })",
        R"({ "type": "test", "event": "started", "name": "beta" })",
        R"({ "type": "test", "name": "beta", "event": "failed", "stdout": "\nthread 'beta' (7) panicked at a.cpp:1:2:\nboom\n" })",
        R"({ "type": "test", "event": "started", "name": "gamma" })",
        R"({ "type": "test", "name": "gamma", "event": "failed", "exec_time": 1.5, "reason": "time limit exceeded" })",
        R"({ "type": "test", "event": "started", "name": "delta" })",
        R"({ "type": "test", "name": "delta", "event": "ignored", "message": "needs a \"network\"" })",
        R"({ "type": "test", "event": "started", "name": "eps" })",
        R"({ "type": "test", "name": "eps", "event": "ignored" })",
        R"({ "type": "suite", "event": "failed", "passed": 1, "failed": 2, "ignored": 2, "measured": 0, "filtered_out": 3, "exec_time": 0.25 })",
    };
    EXPECT_EQ(lines_of(text), expected);
    // lines_of hides whether the last event was ended by a newline, so that is checked here.
    ASSERT_EQ(text.back(), '\n');
    // Each line must be a complete JSON value by itself, since a reader takes the stream line by
    // line.
    for (const std::string& line : lines_of(text)) EXPECT_TRUE(nlohmann::json::accept(line)) << line;
}

harness::case_outcome with_message(harness::case_outcome o, std::string message) {
    o.message = std::move(message);
    return o;
}

TEST(json_reporter, optional_members_follow_their_order) {
    const auto d = descriptor("alpha");
    struct row {
        harness::case_outcome result;
        bool show_output;
        std::string expected;
    };
    // The order is exec_time, stdout, message, reason, with absent members skipped. A time of 0.0
    // is still written, as 0; only nullopt drops the member. Empty output is dropped even when
    // output is to be shown. A failed_with_message outcome without a text of its own gets the
    // standard one, and a time failure that has a message keeps its reason as well.
    const row rows[] = {
        {outcome(d, outcome_kind::passed, "out", 0.125), false,
         R"({ "type": "test", "name": "alpha", "event": "ok", "exec_time": 0.125 })"},
        {outcome(d, outcome_kind::passed, "out", 0.0), true,
         R"({ "type": "test", "name": "alpha", "event": "ok", "exec_time": 0, "stdout": "out" })"},
        {outcome(d, outcome_kind::passed, "", std::nullopt), true,
         R"({ "type": "test", "name": "alpha", "event": "ok" })"},
        {outcome(d, outcome_kind::failed_with_message, "out", 2.0), false,
         R"({ "type": "test", "name": "alpha", "event": "failed", "exec_time": 2, "stdout": "out", "message": "panicked after reporting success" })"},
        {outcome(d, outcome_kind::failed_for_time, "slow", 3.0), false,
         R"({ "type": "test", "name": "alpha", "event": "failed", "exec_time": 3, "stdout": "slow", "reason": "time limit exceeded" })"},
        {with_message(outcome(d, outcome_kind::failed_for_time, "", 2.5), "past 2.000s"), false,
         R"({ "type": "test", "name": "alpha", "event": "failed", "exec_time": 2.5, "message": "past 2.000s", "reason": "time limit exceeded" })"},
        {with_message(outcome(d, outcome_kind::cut_short), "cut short: why"), false,
         R"({ "type": "test", "name": "alpha", "event": "failed", "message": "cut short: why", "reason": "cut short" })"},
    };
    // A new reporter and output for each row, with no case_start, leave exactly one line to
    // compare.
    for (const row& r : rows) {
        harness::run_config config;
        config.show_output = r.show_output;
        report_test::recording_output out;
        const auto reporter = harness::make_json_reporter(out, config);
        reporter->case_result(r.result);
        EXPECT_EQ(out.text, r.expected + "\n");
    }
}

TEST(json_reporter, escapes_text_by_the_json_rules) {
    // The slash stays as it is, and 0x7f is escaped although JSON would allow it bare. The control
    // characters need the explicit length 5, because a string built from the bare literal would
    // stop at its leading zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {"quote \" backslash \\ slash /", R"(quote \" backslash \\ slash /)"},
        {"\b\t\n\f\r", R"(\b\t\n\f\r)"},
        {std::string("\x00\x01\x0b\x1f\x7f", 5), R"(\u0000\u0001\u000b\u001f\u007f)"},
        {"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},
        {"bad \xff byte", "bad \xef\xbf\xbd byte"},  // invalid UTF-8 becomes U+FFFD
    };
    const auto d = descriptor("alpha");
    for (const auto& [output, escaped] : cases) {
        harness::run_config config;
        report_test::recording_output out;
        const auto reporter = harness::make_json_reporter(out, config);
        reporter->case_result(outcome(d, outcome_kind::failed, output));
        EXPECT_EQ(out.text,
                  R"({ "type": "test", "name": "alpha", "event": "failed", "stdout": ")" + escaped + "\" }\n");
        const auto parsed = nlohmann::json::parse(out.text);
        // The row with the 0xff byte cannot round-trip: its output now holds U+FFFD, so only the
        // other rows must parse back to the original text.
        if (output.find('\xff') == std::string::npos) {
            EXPECT_EQ(parsed["stdout"], output);
        }
    }
}

// Not only the captured output: every text the stream writes may hold
// bytes that are not UTF-8, and a JSON reader refuses the line that does.
TEST(json_reporter, writes_every_text_that_is_not_utf8_as_lossy_text) {
    // The seven replacements in the expected text come from one for 0xff, three for the encoded
    // surrogate ed a0 80, two for the overlong c0 af and one for the truncated e2 82. The quote
    // and the 0x01 are valid text and must survive parsing unchanged.
    const std::string bad = "a\xff\xed\xa0\x80\xc0\xaf\xe2\x82\"\x01";
    const std::string shown =
        "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"\x01";
    // The same bytes go into every text the events below can carry, so a single expected string
    // serves for all members.
    auto d = descriptor(bad, bad);
    d.source_file = bad;
    auto failed = with_message(outcome(d, outcome_kind::failed_with_message, bad), bad);
    failed.failed_attempts.push_back({outcome_kind::failed, bad, bad});
    failed.reproduction = bad;
    harness::run_config config;
    report_test::recording_output out;
    const auto reporter = harness::make_json_reporter(out, config);
    reporter->case_start(d);
    reporter->case_running_long(d);
    reporter->case_result(failed);
    reporter->case_result(outcome(d, outcome_kind::ignored));
    reporter->discovered({&d, true});
    const std::vector<std::string> lines = lines_of(out.text);
    // case_result writes two lines for the failed outcome, one for its earlier attempt and one for
    // the result, so five calls give six lines.
    ASSERT_EQ(lines.size(), 6u) << out.text;
    // Members an event lacks are skipped in the loop, so without this count a text that was never
    // written would go unnoticed. The total has to be 14.
    std::size_t texts = 0;
    for (const std::string& line : lines) {
        // The lossy text stands as it is, not as \u escapes.
        EXPECT_NE(line.find("\"name\": \"a\xef\xbf\xbd"), std::string::npos) << line;
        nlohmann::json event;
        ASSERT_NO_THROW(event = nlohmann::json::parse(line)) << line;
        for (const char* member : {"name", "message", "stdout", "reproduce", "ignore_message", "source_path"}) {
            if (!event.contains(member)) continue;
            ++texts;
            // The source path shows in the platform's separators, which this one has none of.
            EXPECT_EQ(event[member], shown) << member << " in " << line;
        }
    }
    // Started, notice, attempt, result, ignored result, listing.
    EXPECT_EQ(texts, 1u + 1u + 3u + 4u + 2u + 3u);
}

TEST(json_reporter, run_events_carry_seed_notice_and_verdict) {
    harness::run_config config;
    report_test::recording_output out;
    const auto reporter = harness::make_json_reporter(out, config);
    const auto d = descriptor("alpha");
    // The seed is the largest 64-bit unsigned value. Passing through a double would turn it into
    // 18446744073709551616, which the comparison would catch.
    reporter->run_start({2, 18446744073709551615u});
    reporter->case_running_long(d);
    harness::run_tally passing;
    // The tally's rounds are left unset, so the one case recorded twice counts per result, giving
    // "passed": 2.
    for (int round = 0; round < 2; ++round) harness::record_result(passing, outcome(d, outcome_kind::passed));
    // 12.03125 is 12 + 1/32, which binary floating point holds exactly, so the printed digits do
    // not depend on rounding.
    passing.suite_time = harness::seconds(12.03125);
    reporter->run_finish(passing);
    EXPECT_EQ(
        lines_of(out.text),
        (std::vector<std::string>{
            R"({ "type": "suite", "event": "started", "test_count": 2, "shuffle_seed": 18446744073709551615 })",
            R"({ "type": "test", "event": "timeout", "name": "alpha" })",
            R"({ "type": "suite", "event": "ok", "passed": 2, "failed": 0, "ignored": 0, "measured": 0, "filtered_out": 0, "exec_time": 12.03125 })",
        }));
}

TEST(json_reporter, lists_with_source_positions) {
    harness::run_config config;
    config.list_only = true;
    report_test::recording_output out;
    const auto reporter = harness::make_json_reporter(out, config);
    const auto plain = descriptor("alpha"), skipped = descriptor("beta", "slow\tone");
    reporter->discovery_start();
    reporter->discovered({&plain, false});
    // The ignore flag comes from this second value, the ignore_message from the descriptor; for
    // alpha, which has no reason, the message is written as an empty string.
    reporter->discovered({&skipped, true});
    reporter->discovery_finish(2, 1);
    // On Windows the path shows a backslash, which JSON escapes, so the raw string holds two.
    const std::string path =
        std::filesystem::path::preferred_separator == '/' ? "tests/demo.cpp" : R"(tests\\demo.cpp)";
    // The end column is the start column plus the length of the name: 14 + 5 = 19 for alpha and 14
    // + 4 = 18 for beta. The ignored case is still among the 2 tests of the total.
    EXPECT_EQ(
        lines_of(out.text),
        (std::vector<std::string>{
            R"({ "type": "suite", "event": "discovery" })",
            R"({ "type": "test", "event": "discovered", "name": "alpha", "ignore": false, "ignore_message": "", "source_path": ")" +
                path + R"(", "start_line": 12, "start_col": 14, "end_line": 12, "end_col": 19 })",
            R"({ "type": "test", "event": "discovered", "name": "beta", "ignore": true, "ignore_message": "slow\tone", "source_path": ")" +
                path + R"(", "start_line": 12, "start_col": 14, "end_line": 12, "end_col": 18 })",
            R"({ "type": "suite", "event": "completed", "tests": 2, "benchmarks": 0, "total": 2, "ignored": 1 })",
        }));
}

}  // namespace
