/*
 * Checks the JUnit XML document byte for byte: made-up outcomes are fed to a reporter, and the
 * text a recording output collected is compared with the expected one. Tests of plain documents go
 * through run_junit, which replays a whole run; those that interrupt a run, stop midway or pass
 * further options build the reporter themselves. An outcome holds a pointer to its descriptor, so
 * the descriptors are named locals that outlive the replay. The expected text is the shared head,
 * a testsuite element with its counts, and the shared tail.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "report_fixture.hpp"
#include "reporters/reporters.hpp"

namespace {

using harness::outcome_kind;
using report_test::descriptor;
using report_test::outcome;

// Makes the reporter without the optional arguments, which gives the console form of the document,
// and replays the outcomes with nothing filtered out. `selected` becomes the total of the tally;
// left out, the total is the number of outcomes.
std::string run_junit(const std::vector<harness::case_outcome>& outcomes, bool show_output = false,
                      std::optional<std::size_t> selected = std::nullopt) {
    harness::run_config config;
    config.show_output = show_output;
    report_test::recording_output out;
    const auto reporter = harness::make_junit_reporter(out, config);
    report_test::replay(*reporter, outcomes, 0, selected);
    return out.text;
}

// Opens the testsuites element that `tail` closes. Being a std::string, it lets `head + R"(...)"`
// compile; the neighboring raw literals in an expectation are joined before the `+` is applied.
const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?><testsuites>)";
// Ends with the one line feed of the document; the CDATA test relies on it when it looks for the
// first line feed at the very end.
const std::string tail = "<system-out/><system-err/></testsuite></testsuites>\n";

// The results come in neither name nor declaration order, so a reporter that sorted them would
// fail here.
TEST(junit_reporter, writes_one_element_per_result_in_result_order) {
    const auto pass = descriptor("alpha"), fail = descriptor("beta"), late = descriptor("gamma"),
               noted = descriptor("delta"), skip = descriptor("eps", "why");
    // The times are exact binary fractions, so their shortest text is the one written here.
    // "hidden unless asked" and "not shown" are outputs the document must leave out: the first
    // belongs to a pass, the second to a failure for time.
    const std::string document = run_junit({
        outcome(fail, outcome_kind::failed, "line 1\nline 2", 0.5),
        outcome(pass, outcome_kind::passed, "hidden unless asked", 0.25),
        outcome(skip, outcome_kind::ignored),
        outcome(late, outcome_kind::failed_for_time, "not shown", 1.5),
        outcome(noted, outcome_kind::failed_with_message, "", 0.125),
    });
    // The three failure kinds add up to failures="3". The ignored case has no testcase element,
    // yet counts in tests="5" and skipped="1", so there are four elements for five tests.
    EXPECT_EQ(document,
              head +
                  R"(<testsuite name="test" package="test" id="0" errors="0" failures="3" tests="5" skipped="1" >)"
                  R"(<testcase classname="integration" name="beta" time="0.5"><failure type="assert"/>)"
                  R"(<system-out><![CDATA[line 1]]>&#xA;<![CDATA[line 2]]></system-out></testcase>)"
                  R"(<testcase classname="integration" name="alpha" time="0.25"/>)"
                  R"(<testcase classname="integration" name="gamma" time="1.5"><failure type="timeout"/></testcase>)"
                  R"(<testcase classname="integration" name="delta" time="0.125">)"
                  R"(<failure message="panicked after reporting success" type="assert"/></testcase>)" +
                  tail);
}

// A case cut short is an error (it never finished), counted apart from the
// failures; a case past its hard time limit says by how much.
TEST(junit_reporter, writes_cases_cut_short_as_errors_and_the_hard_limit_message) {
    const auto crashed = descriptor("alpha"), hung = descriptor("beta"), running = descriptor("gamma");
    // The fixture fills in a message for failed_with_message alone, so this kind gets its text by
    // hand. Without one, as in the test before, the failure element has just its type.
    auto past_limit = outcome(hung, outcome_kind::failed_for_time, "", 2.5);
    past_limit.message = "ran past 2.000s";
    // No time is given, so the element is expected to say time="0".
    auto cut = outcome(running, outcome_kind::cut_short);
    cut.message = "cut short: <why>";
    auto crash = outcome(crashed, outcome_kind::failed_with_message, "clue");
    // Replaces the text the fixture gave this kind of outcome, showing that the attribute follows
    // the outcome's message.
    crash.message = "the case crashed";
    const std::string document = run_junit({crash, past_limit, cut});
    // The cut case alone makes errors="1"; the crash and the time limit make failures="2". In the
    // message of the cut case `<` becomes a reference while `>` stays as it is.
    EXPECT_EQ(document,
              head +
                  R"(<testsuite name="test" package="test" id="0" errors="1" failures="2" tests="3" skipped="0" >)"
                  R"(<testcase classname="integration" name="alpha" time="0">)"
                  R"(<failure message="the case crashed" type="assert"/>)"
                  R"(<system-out><![CDATA[clue]]></system-out></testcase>)"
                  R"(<testcase classname="integration" name="beta" time="2.5">)"
                  R"(<failure message="ran past 2.000s" type="timeout"/></testcase>)"
                  R"(<testcase classname="integration" name="gamma" time="0">)"
                  R"(<error message="cut short: &lt;why>" type="cut short"/></testcase>)" +
                  tail);
}

TEST(junit_reporter, shows_passing_output_on_request_and_zero_time_when_unmeasured) {
    const auto quiet = descriptor("alpha"), chatty = descriptor("beta");
    // The `true` is show_output: the pass that wrote "hi" gets a system-out, while the one that
    // wrote nothing stays a self-closed element instead of holding an empty section.
    EXPECT_EQ(
        run_junit({outcome(quiet, outcome_kind::passed), outcome(chatty, outcome_kind::passed, "hi")}, true),
        head +
            R"(<testsuite name="test" package="test" id="0" errors="0" failures="0" tests="2" skipped="0" >)"
            R"(<testcase classname="integration" name="alpha" time="0"/>)"
            R"(<testcase classname="integration" name="beta" time="0"><system-out><![CDATA[hi]]></system-out></testcase>)" +
            tail);
}

// Fail fast ends the run after the first failure: the document counts the
// cases selected, not the results it holds.
TEST(junit_reporter, counts_the_selected_cases_when_the_run_stopped_early) {
    const auto pass = descriptor("alpha"), fail = descriptor("beta");
    // 13 goes to both run_start and the final tally, so tests="13" stands over two elements;
    // failures="1" is still counted from the results.
    EXPECT_EQ(run_junit({outcome(pass, outcome_kind::passed), outcome(fail, outcome_kind::failed)}, false, 13),
              head +
                  R"(<testsuite name="test" package="test" id="0" errors="0" failures="1" tests="13" skipped="0" >)"
                  R"(<testcase classname="integration" name="alpha" time="0"/>)"
                  R"(<testcase classname="integration" name="beta" time="0"><failure type="assert"/></testcase>)" +
                  tail);
}

// An interrupted run writes the document of the cases that finished, so
// that what was written can still be read.
TEST(junit_reporter, an_interrupted_run_closes_the_document_with_the_finished_cases) {
    const auto pass = descriptor("alpha");
    harness::run_config config;
    report_test::recording_output out;
    const auto reporter = harness::make_junit_reporter(out, config);
    const std::vector<harness::case_outcome> finished{outcome(pass, outcome_kind::passed)};
    // Driven by hand, because replay would end the run with run_finish. Three cases are announced
    // and one result follows.
    reporter->run_start({3, std::nullopt});
    reporter->case_result(finished.front());
    // The tally holds the one finished result but a total of 3, so the document says tests="3"
    // around a single testcase and must still close its elements.
    reporter->run_interrupted(report_test::tally_of(finished, 0, 3));
    EXPECT_EQ(out.text,
              head +
                  R"(<testsuite name="test" package="test" id="0" errors="0" failures="0" tests="3" skipped="0" >)"
                  R"(<testcase classname="integration" name="alpha" time="0"/>)" +
                  tail);
}

// A CDATA section cannot contain its own end mark, so "]]>" is split over two sections after "]]";
// "<?" is split after "<". A line feed is written between sections as a reference, which keeps the
// document on one line.
TEST(junit_reporter, builds_cdata_by_the_replacement_steps) {
    // Pairs of captured output and expected section. For "x]]>\n" the first section ends after
    // "x]]", the second holds ">", the line feed follows as &#xA;, and an empty section closes the
    // text. Consecutive line feeds share one gap, with no empty section between them.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "<![CDATA[plain]]>"},
        {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {"<?xml", "<![CDATA[<]]><![CDATA[?xml]]>"},
        {"a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
        {"\n", "<![CDATA[]]>&#xA;<![CDATA[]]>"},
        {"x]]>\n", "<![CDATA[x]]]]><![CDATA[>]]>&#xA;<![CDATA[]]>"},
        {"bad \xff", "<![CDATA[bad \xef\xbf\xbd]]>"},
        {"\x1b[31mred\x1b[0m\tx\r", "<![CDATA[\xef\xbf\xbd[31mred\xef\xbf\xbd[0m\tx\r]]>"},
        // The console document keeps a carriage return raw: a parser reads it as a line feed.
        {"a\r\nb", "<![CDATA[a\r]]>&#xA;<![CDATA[b]]>"},
    };
    // One descriptor serves all rows. The outcomes are failures, whose output is written without
    // show_output being set.
    const auto d = descriptor("alpha");
    for (const auto& [output, section] : cases) {
        const std::string document = run_junit({outcome(d, outcome_kind::failed, output)});
        // The surrounding tags are part of the search, so extra text before or after the section
        // fails the row too.
        EXPECT_NE(document.find("<system-out>" + section + "</system-out>"), std::string::npos) << output << "\n"
                                                                                                << document;
        EXPECT_EQ(document.find('\n'), document.size() - 1);  // one line
    }
}

// What XML 1.0 cannot hold at all, not even as a reference, is U+FFFD in
// every attribute and section of both documents; what it can hold stays.
TEST(junit_reporter, replaces_what_xml_cannot_hold_in_names_messages_and_output) {
    // The UTF-8 bytes of U+FFFD, the replacement character.
    const std::string r = "\xef\xbf\xbd";
    // Well-formed characters that XML forbids are replaced whole, so the three bytes of U+FFFE
    // give one mark. Malformed bytes give one mark per invalid piece: E2 82 is the start of a real
    // sequence and gives one, C0 AF gives two, and F4 90 80 80, being past U+10FFFF, gives four.
    // The row with a zero byte passes its length, as the string would otherwise end at "a".
    const std::pair<std::string, std::string> cases[] = {
        {std::string("a\0b", 3), "a" + r + "b"},
        {"\x01\x08\x0b\x0c\x1b\x1f", r + r + r + r + r + r},
        {"\xef\xbf\xbe|\xef\xbf\xbf", r + "|" + r},                  // U+FFFE, U+FFFF
        {"\xed\xa0\x80|\xed\xbf\xbf", r + r + r + "|" + r + r + r},  // encoded surrogates
        {"\x80|\xc0\xaf|\xe2\x82|\xf4\x90\x80\x80", r + "|" + r + r + "|" + r + "|" + r + r + r + r},
        // Characters XML allows: U+007F, U+0085, U+FFFC, U+FFFD, U+10FFFF.
        {"\x7f\xc2\x85\xef\xbf\xbc\xef\xbf\xbd\xf4\x8f\xbf\xbf",
         "\x7f\xc2\x85\xef\xbf\xbc\xef\xbf\xbd\xf4\x8f\xbf\xbf"},
        {"\xef\xbf", r},  // a truncated U+FFFF is one invalid subpart
    };
    for (const auto& [hostile, shown] : cases) {
        // The same text is used as name, output and message, so one document shows the replacement
        // in two attributes and a CDATA section.
        const auto d = descriptor(hostile);
        auto failed = outcome(d, outcome_kind::failed_with_message, hostile);
        failed.message = hostile;
        const std::string document = run_junit({failed});
        EXPECT_NE(document.find("name=\"" + shown + "\""), std::string::npos) << document;
        EXPECT_NE(document.find("<failure message=\"" + shown + "\" type=\"assert\"/>"), std::string::npos) << document;
        EXPECT_NE(document.find("<system-out><![CDATA[" + shown + "]]></system-out>"), std::string::npos) << document;
    }
}

TEST(junit_reporter, escapes_the_failure_message_attribute) {
    const auto d = descriptor("alpha");
    auto failed = outcome(d, outcome_kind::failed_with_message);
    // The value stands in double quotes, so `"` must be escaped along with `&` and `<`; a bare `>`
    // is allowed there and stays.
    failed.message = R"(a & b < "c" > d)";
    EXPECT_NE(run_junit({failed}).find(R"(<failure message="a &amp; b &lt; &quot;c&quot; > d" type="assert"/>)"),
              std::string::npos);
}

// Where ignored cases are written (the document a test runner asks for),
// a reason given, even an empty one, is the skip's message; none given,
// the skip has none.
TEST(junit_reporter, writes_an_ignored_case_as_skipped_with_the_reason_it_was_given) {
    // An empty reason still counts as given: the fixture marks a descriptor as ignored when the
    // optional has a value, whatever its text.
    const auto with_reason = descriptor("alpha", "needs a network"), empty_reason = descriptor("beta", ""),
               no_reason = descriptor("gamma");
    // The fixture sets `ignored` only together with a reason, so an ignored case without one is
    // made from a copy.
    auto unreasoned = no_reason;
    unreasoned.ignored = true;
    harness::run_config config;
    report_test::recording_output out;
    // With this option ignored cases get elements of their own; by default they are merely
    // counted, as the first test shows.
    const auto reporter = harness::make_junit_reporter(out, config, harness::junit_ignored::skipped_element);
    report_test::replay(*reporter, std::vector{outcome(with_reason, outcome_kind::ignored),
                                               outcome(empty_reason, outcome_kind::ignored),
                                               outcome(unreasoned, outcome_kind::ignored)});
    // Searched for as one piece, so the three elements must also be neighbors in result order. An
    // empty reason gives message="", no reason gives a bare <skipped/>.
    EXPECT_NE(out.text.find(R"(<testcase classname="integration" name="alpha" time="0">)"
                            R"(<skipped message="needs a network"/></testcase>)"
                            R"(<testcase classname="integration" name="beta" time="0"><skipped message=""/></testcase>)"
                            R"(<testcase classname="integration" name="gamma" time="0"><skipped/></testcase>)"),
              std::string::npos)
        << out.text;
}

// The file's readers get each text back as it was: a line end or tab in an
// attribute, and a carriage return in output, are character references,
// where the console document keeps its fixed bytes.
TEST(junit_reporter, the_file_writes_line_ends_and_tabs_so_that_they_read_back) {
    const auto d = descriptor("a\tb\r\nc");
    auto failed = outcome(d, outcome_kind::failed, "out\r\nnext\rlast\r");
    // The optional must hold a value before its fields are set. A plain `failed` outcome gets no
    // message from the fixture, and the text set here is what the failure element is expected to
    // show.
    failed.first_failure.emplace();
    failed.first_failure->where = {"tests/demo.cpp", 3, 4};
    failed.first_failure->message = "left\r\nright\t<&\">";
    // An earlier failed attempt with its kind, message and output; it is expected as a
    // rerunFailure element inside the testcase.
    failed.failed_attempts.push_back({outcome_kind::failed, "first\ttry\r", "\rtried\r\n"});
    const auto skip = descriptor("skipped", "waits\r\nfor\tit");
    harness::run_config config;
    report_test::recording_output out;
    // The fourth argument selects the file form; its text appears as the hostname attribute and is
    // escaped like the others.
    const auto reporter = harness::make_junit_reporter(out, config, harness::junit_ignored::skipped_element,
                                                       harness::junit_file_details{"host\r"});
    report_test::replay(*reporter, std::vector{failed, outcome(skip, outcome_kind::ignored)});
    // Each part is looked up separately, so the rest of the document is left open. The output
    // "\rtried\r\n" shows the rule: an empty section, a reference for the first carriage return,
    // "tried", two references, and an empty section at the end.
    for (
        const std::string part : {
            R"( name="a&#x9;b&#xD;&#xA;c" file="tests/demo.cpp")",
            R"(<failure message="left&#xD;&#xA;right&#x9;&lt;&amp;&quot;>" type="assert"/>)",
            R"(<rerunFailure message="first&#x9;try&#xD;" type="assert"><system-out>)"
            R"(<![CDATA[]]>&#xD;<![CDATA[tried]]>&#xD;&#xA;<![CDATA[]]></system-out></rerunFailure>)",
            R"(<system-out><![CDATA[out]]>&#xD;&#xA;<![CDATA[next]]>&#xD;<![CDATA[last]]>&#xD;<![CDATA[]]></system-out>)",
            R"(<skipped message="waits&#xD;&#xA;for&#x9;it"/>)",
            R"( hostname="host&#xD;")",
        })
        EXPECT_NE(out.text.find(part), std::string::npos) << part << "\n" << out.text;
    // A parser turns a raw carriage return into a line feed and a raw tab in an attribute into a
    // space, so neither may be left in the file.
    EXPECT_EQ(out.text.find('\r'), std::string::npos) << out.text;
    EXPECT_EQ(out.text.find('\t'), std::string::npos) << out.text;

    // The console document, whose bytes are fixed, keeps them raw.
    report_test::recording_output console;
    // The same failure goes through a reporter made without file details, so the form alone
    // accounts for the difference.
    const auto fixed = harness::make_junit_reporter(console, config);
    report_test::replay(*fixed, std::vector{failed});
    EXPECT_NE(console.text.find("name=\"a\tb\r\nc\""), std::string::npos) << console.text;
    // Even here the line feed leaves the CDATA section as a reference; the carriage returns around
    // "tried" stay inside it.
    EXPECT_NE(console.text.find("<rerunFailure message=\"first\ttry\r\" "
                                "type=\"assert\"><system-out><![CDATA[\rtried\r]]>&#xA;<![CDATA[]]></system-out>"),
              std::string::npos)
        << console.text;
}

// The counts in the testsuite tag precede the cases, so results must be held back until the run
// ends.
TEST(junit_reporter, writes_the_declaration_at_start_and_nothing_for_case_events) {
    harness::run_config config;
    report_test::recording_output out;
    const auto reporter = harness::make_junit_reporter(out, config);
    const auto d = descriptor("alpha");
    reporter->run_start({1, 42u});
    reporter->case_start(d);
    reporter->case_running_long(d);
    reporter->case_result(outcome(d, outcome_kind::passed));
    // This is `head` without <testsuites>: even that tag is not written before the end of the run.
    EXPECT_EQ(out.text, R"(<?xml version="1.0" encoding="UTF-8"?>)");
}

}  // namespace
