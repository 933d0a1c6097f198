// Cases named by sentences, groups of cases and scenarios: their names and
// positions, and how filters, shards, the reports and the XML output file
// see them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "harness/case.hpp"
#include "harness/checks.hpp"
#include "harness/main.hpp"
#include "harness/section.hpp"
#include "platform/temp_dir.hpp"
#include "entry/registered_cases.hpp"
#include "harness/run_in_process.hpp"

namespace {

// Positions below are checked against these lines: keep them where they are.
HARNESS_TEST("parses a decimal integer") {}
HARNESS_TEST("says \"hi\"") {}
HARNESS_GROUP("scan") {
    HARNESS_TEST("parses a decimal integer") {}
    HARNESS_CASE(refuses_letters) { HARNESS_REQUIRE(false); }
    HARNESS_GROUP("numbers") {
        HARNESS_TEST("reads a sign") {}
    }
}
HARNESS_GROUP("scan typed") {
    HARNESS_TYPED_CASE(holds, T, int, long) {}
}
HARNESS_SCENARIO("a list is sorted") {
    std::vector<int> values{3, 1, 2};
    HARNESS_GIVEN("three numbers") {
        HARNESS_WHEN("sorted") {
            values = {1, 2, 3};
            HARNESS_THEN("they ascend") { HARNESS_REQUIRE(values.front() == 1); }
            HARNESS_AND_THEN("the last is the largest") { HARNESS_REQUIRE(values.back() == 2); }
        }
        HARNESS_AND_WHEN("reversed") {
            HARNESS_THEN("the first is the largest") { HARNESS_REQUIRE(values.front() == 2); }
        }
    }
    HARNESS_AND_GIVEN("none") {}
}
HARNESS_TEST("one sentence, twice") {}
HARNESS_TEST("one sentence, twice") {}

// Looks a case up by its whole name, group included. A missing name throws, which gtest reports as
// a failure of the calling test. The first match wins, so a name that is registered twice cannot
// be told apart here.
const harness::case_descriptor& registered(std::string_view name) {
    static const std::vector<const harness::case_descriptor*> all = harness::detail::registered_cases();
    for (const harness::case_descriptor* descriptor : all)
        if (std::string_view(descriptor->name) == name) return *descriptor;
    throw std::runtime_error("no case named " + std::string(name));
}

// A case outside a group has a null data pointer, which becomes an empty literal before the view
// is built. The result therefore hides the difference between null and empty; a test that cares
// must look at group.data() itself.
std::string_view group_of(std::string_view name) {
    const harness::text group = registered(name).group;
    return {group.data() ? group.data() : "", group.size()};
}

TEST(sentence_cases, the_sentence_is_the_name_and_its_position_that_of_the_text_inside_the_quotes) {
    // Columns count from 1 and the end column is one past the last character: the 24 characters of
    // "parses a decimal integer" run from 15 to 39.
    struct row {
        std::string_view name;
        unsigned line, start_col, end_col;
    };
    // Line numbers count from the top of this source file, so a line added above the cases, even a
    // comment, shifts them all. Indentation moves the columns: the same sentence starts at 15
    // outside a group and at 19 inside one. HARNESS_CASE takes a bare identifier, so its position
    // begins right after the parenthesis, at 4 + 12 + 1 + 1 = 18. The "Scenario: " prefix is not
    // in the source, and the range 19 to 35 covers just the 16 characters between the quotes.
    const row rows[] = {
        {"parses a decimal integer", 25, 15, 39},
        {"says \"hi\"", 26, 15, 26},  // the text as written, escapes and all
        {"scan::parses a decimal integer", 28, 19, 43},
        {"scan::refuses_letters", 29, 18, 33},
        {"scan::numbers::reads a sign", 31, 23, 35},
        {"Scenario: a list is sorted", 37, 19, 35},
    };
    for (const auto& [name, line, start_col, end_col] : rows) {
        const harness::case_descriptor& descriptor = registered(name);
        EXPECT_EQ(descriptor.start_line, line) << name;
        EXPECT_EQ(descriptor.end_line, line) << name;
        EXPECT_EQ(descriptor.start_col, start_col) << name;
        EXPECT_EQ(descriptor.end_col, end_col) << name;
        EXPECT_EQ(descriptor.kind, harness::case_kind::integration) << name;
    }
}

TEST(sentence_cases, a_group_begins_the_names_of_its_cases_and_nests) {
    EXPECT_EQ(group_of("parses a decimal integer"), "");
    // group_of() would show an empty string for null and empty alike, so the pointer is checked
    // directly: no group means null.
    EXPECT_EQ(registered("parses a decimal integer").group.data(), nullptr);
    EXPECT_EQ(group_of("scan::parses a decimal integer"), "scan");
    EXPECT_EQ(group_of("scan::refuses_letters"), "scan");
    EXPECT_EQ(group_of("scan::numbers::reads a sign"), "scan::numbers");
    // A typed case registers one case for each type, and the type belongs to the case's name, not
    // to its group.
    EXPECT_EQ(group_of("scan typed::holds<int>"), "scan typed");
    EXPECT_EQ(group_of("scan typed::holds<long>"), "scan typed");
    EXPECT_EQ(group_of("Scenario: a list is sorted"), "");
}

TEST(sentence_cases, two_cases_of_one_name_are_refused_with_both_positions) {
    const auto problems = harness::detail::case_table_problems(harness::detail::registered_cases());
    // The message is expected to spell paths with the platform's own separator, so the expected
    // path is put together with it instead of with a fixed slash.
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    const std::string file = "tests" + sep + "unit" + sep + "harness" + sep + "sentence_cases_test.cpp";
    // The two cases share one name on neighbouring lines, and the message must give both as
    // file:line:column, with the column of the text inside the quotes.
    EXPECT_NE(problems.find("error: the cases defined at " + file + ":51:15 and " + file +
                            ":52:15 are both named `one sentence, twice`\n"),
              std::string::npos)
        << problems;
    // This sentence is used twice as well, but once inside "scan". Whole names are compared, so
    // "parses a decimal integer" and "scan::parses a decimal integer" do not clash.
    EXPECT_EQ(problems.find("`parses a decimal integer`"), std::string::npos) << problems;
}

// The cases of this file that run, in name order.
std::vector<const harness::case_descriptor*> runnable() {
    std::vector<const harness::case_descriptor*> table;
    for (const harness::case_descriptor* descriptor : harness::detail::registered_cases())
        if (std::string_view(descriptor->source_file).ends_with("sentence_cases_test.cpp") &&
            std::string_view(descriptor->name) != "one sentence, twice")
            table.push_back(descriptor);
    return table;
}

// Collects the names from lines of the form "test NAME ... RESULT", in the order they were
// reported. Lines that begin with "test " but have no dots are skipped.
std::vector<std::string> ran(const std::string& report) {
    std::vector<std::string> names;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("test ")) continue;
        // Searching from the end finds the dots before the result even if the name itself contains
        // " ... ". The 5 below is the length of "test ".
        const auto dots = line.rfind(" ... ");
        if (dots != std::string::npos) names.push_back(line.substr(5, dots - 5));
    }
    return names;
}

TEST(sentence_cases, filters_exact_and_shards_see_the_whole_name) {
    using names = std::vector<std::string>;
    const auto table = runnable();
    // "scan::" leaves out the "scan typed" cases, whose names have "typed" between "scan" and the
    // colons. The exit status is not checked here because refuses_letters fails on purpose.
    const auto group = harness_test::run_cases(table, {"--test-threads", "1", "scan::"});
    EXPECT_EQ(ran(group.out), (names{"scan::numbers::reads a sign", "scan::parses a decimal integer",
                                     "scan::refuses_letters"}))
        << group.out;
    const auto exact =
        harness_test::run_cases(table, {"--test-threads", "1", "--exact", "scan::parses a decimal integer"});
    EXPECT_EQ(exact.status, 0);
    EXPECT_EQ(ran(exact.out), names{"scan::parses a decimal integer"}) << exact.out;
    // A part of a name, even its beginning, is no match under --exact, so nothing runs.
    const auto no_part = harness_test::run_cases(table, {"--test-threads", "1", "--exact", "parses a decimal"});
    EXPECT_EQ(ran(no_part.out), names{}) << no_part.out;
    const auto sentence = harness_test::run_cases(table, {"--test-threads", "1", "a decimal integer"});
    EXPECT_EQ(ran(sentence.out), (names{"parses a decimal integer", "scan::parses a decimal integer"}))
        << sentence.out;
    // Two shards split the group's three cases by position, both halves named.
    const auto first = harness_test::run_cases(table, {"--test-threads", "1", "scan::"},
                                               {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}});
    const auto second = harness_test::run_cases(table, {"--test-threads", "1", "scan::"},
                                                {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "1"}});
    EXPECT_EQ(ran(first.out), (names{"scan::numbers::reads a sign", "scan::refuses_letters"})) << first.out;
    EXPECT_EQ(ran(second.out), names{"scan::parses a decimal integer"}) << second.out;
}

TEST(sentence_cases, the_xml_output_file_gives_the_group_as_classname_and_the_console_document_the_kind) {
    const auto table = runnable();
    const platform::temp_dir dir = platform::temp_dir::create();
    const std::filesystem::path file = dir.path() / "report.xml";
    // One run produces both documents, so the two can disagree only in how they are written:
    // XML_OUTPUT_FILE asks for the file, and --format junit puts the other on the console. The
    // three names stand for a case without a group, one in a group and one typed case in a group.
    const auto run = harness_test::run_cases(
        table, {"--test-threads", "1", "-Z", "unstable-options", "--format", "junit", "--exact",
                "parses a decimal integer", "scan::parses a decimal integer", "scan typed::holds<int>"},
        {{"XML_OUTPUT_FILE", file.string()}, {"HARNESS_UNSTABLE", "1"}});
    std::ifstream in(file);
    std::stringstream written;
    written << in.rdbuf();
    const std::string xml = written.str();
    // Without a group the class name falls back to the kind of the case.
    EXPECT_NE(xml.find("<testcase classname=\"integration\" name=\"parses a decimal integer\" file="), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<testcase classname=\"scan\" name=\"scan::parses a decimal integer\" file="),
              std::string::npos)
        << xml;
    // In an attribute the "<" of the type is escaped while the ">" stays as it is.
    EXPECT_NE(xml.find("<testcase classname=\"scan typed\" name=\"scan typed::holds&lt;int>\" file="),
              std::string::npos)
        << xml;
    // --format junit names every integration case's class by its kind.
    EXPECT_NE(run.out.find("<testcase classname=\"integration\" name=\"parses a decimal integer\" time="),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("<testcase classname=\"integration\" name=\"scan::parses a decimal integer\" time="),
              std::string::npos)
        << run.out;
    // Catches "scan typed" too, which the two searches above do not look for.
    EXPECT_EQ(run.out.find("classname=\"scan"), std::string::npos) << run.out;
}

// Two of the scenario's checks fail on purpose. Once sorted, the last value is 3 and not 2; on the
// reversed path the first value is not 2 either. Both must be reported, so a failure in one branch
// must not keep the other from running.
TEST(sentence_cases, a_scenario_names_its_steps_in_the_section_path) {
    const auto run =
        harness_test::run_cases(runnable(), {"--test-threads", "1", "--exact", "Scenario: a list is sorted"});
    EXPECT_EQ(run.status, 101);
    // The path joins the steps from the outermost inwards with " / ", and each step keeps its own
    // prefix, so "And then" is told apart from "Then".
    EXPECT_NE(run.out.find("in section `Given: three numbers / When: sorted / And then: the last is the largest`: "
                           "assertion failed: values.back() == 2"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("in section `Given: three numbers / And when: reversed / Then: the first is the largest`: "
                           "assertion failed: values.front() == 2"),
              std::string::npos)
        << run.out;
    // Steps that pass, and the empty "none" step, must not appear as a failing section.
    EXPECT_EQ(run.out.find("they ascend`"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("`And given: none`"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("test Scenario: a list is sorted ... FAILED"), std::string::npos) << run.out;
}

}  // namespace
