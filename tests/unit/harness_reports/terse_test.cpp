/*
 * Checks the terse report, which shows a pass or an ignored case as one colored mark and a failure
 * as a line. run_terse turns a string of letters into outcomes, replays them and keeps the result
 * lines; tests of the closing blocks, of repeated rounds and of listing drive a reporter
 * themselves and compare its whole output. The expected texts are built from the marks, repeat and
 * summary, with colors visible as the tags recording_output writes.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "report_fixture.hpp"
#include "reporters/reporters.hpp"

namespace {

using harness::outcome_kind;
using report_test::descriptor;
using report_test::outcome;

// The tags exist in the recorded text alone: a mark counts as one character towards the 87 of a
// line.
const std::string dot = "<green>.</green>", ignored_mark = "<yellow>i</yellow>";

std::string repeat(const std::string& piece, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) result += piece;
    return result;
}

// The 0.25s is the suite time that the fixture's tally_of sets, and nothing is filtered out
// because replay is called with its default.
std::string summary(const std::string& verdict, const std::string& counts) {
    return "\ntest result: " + verdict + ". " + counts + "; 0 measured; 0 filtered out; finished in 0.25s\n\n";
}

// Runs results given as letters: '.' passed, 'i' ignored, 'F' failed (named
// f<index>), 'T' failed for time; returns the result lines, up to the
// results blocks.
std::string run_terse(const std::string& letters) {
    std::deque<std::string> names;  // stable addresses for the descriptors
    // An outcome points at its descriptor. A deque leaves its elements in place as it grows at the
    // end, where a vector could move them and leave the pointers dangling.
    std::deque<harness::case_descriptor> descriptors;
    std::vector<harness::case_outcome> outcomes;
    for (const char letter : letters) {
        names.emplace_back(letter == 'F' || letter == 'T' ? "f" : "p");
        // The index is the number of outcomes so far, so the failure in "..F." is named f2.
        if (names.back() == "f") names.back() += std::to_string(outcomes.size());
        descriptors.push_back(descriptor(names.back()));
        const auto kind = letter == '.'   ? outcome_kind::passed
                          : letter == 'i' ? outcome_kind::ignored
                          : letter == 'T' ? outcome_kind::failed_for_time
                                          : outcome_kind::failed;
        outcomes.push_back(outcome(descriptors.back(), kind));
    }
    harness::run_config config;
    report_test::recording_output out;
    const auto reporter = harness::make_terse_reporter(out, config);
    report_test::replay(*reporter, outcomes);
    // The blocks start with a blank line, so the cut falls after the line end of the last result.
    // With no failures there is no such block, and the text is cut at the summary instead.
    const auto blocks = out.text.find("\nfailures:\n");
    return out.text.substr(0, blocks != std::string::npos ? blocks : out.text.find("\ntest result: "));
}

TEST(terse_reporter, breaks_lines_after_87_characters_with_progress) {
    const std::string run_start_90 = "\nrunning 90 tests\n";
    EXPECT_EQ(run_terse(std::string(90, '.')), run_start_90 + repeat(dot, 87) + " 87/90\n" + repeat(dot, 3));
    // The ignored mark is the 87th character here and completes the line just as a dot would.
    EXPECT_EQ(run_terse(std::string(86, '.') + "i" + "..."),
              run_start_90 + repeat(dot, 86) + ignored_mark + " 87/90\n" + repeat(dot, 3));
    // A line that is filled by the last result still gets its progress text.
    EXPECT_EQ(run_terse(std::string(87, '.')), "\nrunning 87 tests\n" + repeat(dot, 87) + " 87/87\n");
    // The count runs on from line to line: the second one ends with 174, not 87.
    EXPECT_EQ(run_terse(std::string(174, '.')),
              "\nrunning 174 tests\n" + repeat(dot, 87) + " 87/174\n" + repeat(dot, 87) + " 174/174\n");
}

// A repeated run reports a result per case and round: the progress counts
// them out of all it is to report, so it climbs across rounds as in one.
TEST(terse_reporter, counts_progress_over_every_round_of_a_repeated_run) {
    const auto pass = descriptor("p"), fail = descriptor("f");
    harness::run_config config;
    report_test::recording_output out;
    const auto reporter = harness::make_terse_reporter(out, config);
    // The third value is the number of rounds: two cases over 60 rounds make the 120 that progress
    // is counted against, while the heading still says 2 tests.
    reporter->run_start({2, std::nullopt, 60});
    for (std::size_t round = 1; round <= 60; ++round) {
        auto passed = outcome(pass, outcome_kind::passed), failed = outcome(fail, outcome_kind::failed);
        passed.round = failed.round = round;
        reporter->case_result(passed);
        // One failure in round 50: its line closes the line of dots first.
        reporter->case_result(round == 50 ? failed : passed);
    }
    // Rounds 1 to 49 give 98 dots and the pass of round 50 the 99th: a full line of 87 and 12
    // more, closed with 99/120. The failure is result 100, and the ten rounds left give 20 dots.
    EXPECT_EQ(out.text, "\nrunning 2 tests\n" + repeat(dot, 87) + " 87/120\n" + repeat(dot, 12) + " 99/120\n" +
                            "f --- <red>FAILED (round 50)</red>\n" + repeat(dot, 20));
}

TEST(terse_reporter, failed_cases_get_lines_of_their_own) {
    const std::string failed_line = " --- <red>FAILED</red>\n";
    // Mid-line: the progress text closes the line first, not counting the failure.
    EXPECT_EQ(run_terse("..F."), "\nrunning 4 tests\n" + repeat(dot, 2) + " 2/4\nf2" + failed_line + dot);
    // At a line start: no progress text; failures count towards later progress.
    EXPECT_EQ(run_terse("F" + std::string(87, '.')),
              "\nrunning 88 tests\nf0" + failed_line + repeat(dot, 87) + " 88/88\n");
    // The 87 dots have already closed their line, so the failure adds no second progress text. A
    // failure for time is shown with the same word as any other.
    EXPECT_EQ(run_terse(std::string(87, '.') + "T."),
              "\nrunning 89 tests\n" + repeat(dot, 87) + " 87/89\nf87" + failed_line + dot);
}

TEST(terse_reporter, finishes_with_failures_block_and_summary) {
    const auto pass = descriptor("alpha"), fail = descriptor("beta"), late = descriptor("gamma"),
               skip = descriptor("delta", "why");
    harness::run_config config;
    report_test::recording_output out;
    const auto reporter = harness::make_terse_reporter(out, config);
    report_test::replay(*reporter,
                        std::vector{
                            outcome(pass, outcome_kind::passed, "chatter"),
                            outcome(skip, outcome_kind::ignored),
                            outcome(fail, outcome_kind::failed, "\nthread 'beta' (7) panicked at a.cpp:1:2:\nboom"),
                            outcome(late, outcome_kind::failed_for_time),
                        });
    // The late case counts among the 2 failed but is not in the list of names. The output of the
    // pass is left out, and the failure's output, which lacks a final line end, is given one.
    EXPECT_EQ(out.text, "\nrunning 4 tests\n" + dot + ignored_mark + " 2/4\nbeta --- <red>FAILED</red>\n" +
                            "gamma --- <red>FAILED</red>\n" +
                            "\nfailures:\n\n---- beta stdout ----\n\nthread 'beta' (7) panicked at a.cpp:1:2:\nboom\n"
                            "\nfailures:\n    beta\n" +
                            summary("<red>FAILED</red>", "1 passed; 2 failed; 1 ignored"));
}

TEST(terse_reporter, shows_successes_on_request) {
    const auto b = descriptor("beta"), a = descriptor("alpha");
    harness::run_config config;
    config.show_output = true;
    report_test::recording_output out;
    const auto reporter = harness::make_terse_reporter(out, config);
    report_test::replay(*reporter,
                        std::vector{outcome(b, outcome_kind::passed, "said hi"), outcome(a, outcome_kind::passed)});
    // The names are sorted, though beta ran first. The silent pass is listed but has no output
    // section.
    EXPECT_EQ(out.text, "\nrunning 2 tests\n" + dot + dot +
                            "\nsuccesses:\n\n---- beta stdout ----\nsaid hi\n\nsuccesses:\n    alpha\n    beta\n" +
                            summary("<green>ok</green>", "2 passed; 0 failed; 0 ignored"));
}

TEST(terse_reporter, names_the_reason_of_a_lone_ignored_case) {
    const auto with_reason = descriptor("lonely", "waits for a fix"), without = descriptor("bare");
    // The reason is expected after the summary, on a line of its own; a case without a reason adds
    // nothing there.
    const struct {
        const harness::case_descriptor* only;
        std::string after_summary;
    } rows[] = {{&with_reason, "test: lonely, ignore_message: waits for a fix\n\n"}, {&without, ""}};
    for (const auto& row : rows) {
        harness::run_config config;
        report_test::recording_output out;
        const auto reporter = harness::make_terse_reporter(out, config);
        report_test::replay(*reporter, std::vector{outcome(*row.only, outcome_kind::ignored)});
        EXPECT_EQ(out.text, "\nrunning 1 test\n" + ignored_mark +
                                summary("<green>ok</green>", "0 passed; 0 failed; 1 ignored") + row.after_summary);
    }
}

TEST(terse_reporter, lists_names_only) {
    harness::run_config config;
    report_test::recording_output out;
    const auto reporter = harness::make_terse_reporter(out, config);
    const auto a = descriptor("alpha"), b = descriptor("beta", "why");
    reporter->discovery_start();
    reporter->discovered({&a, false});
    reporter->discovered({&b, true});
    // The totals are passed but leave no trace in the text, and neither does the ignored state of
    // beta.
    reporter->discovery_finish(2, 1);
    EXPECT_EQ(out.text, "alpha: test\nbeta: test\n");
}

}  // namespace
