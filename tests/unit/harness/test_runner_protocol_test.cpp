// The test runner protocol: environment in, selection and files out.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness/case.hpp"
#include "harness/checks.hpp"
#include "harness/main.hpp"
#include "platform/temp_dir.hpp"
#include "run_in_process.hpp"
#include "entry/runner.hpp"
#include "selection/selection.hpp"
#include "ci/test_runner_protocol.hpp"
#include "settings/test_runner_variables.hpp"

namespace fs = std::filesystem;

namespace {

// The letter after "shard_" gives the position in the table, a for 0 to f for 5, so that expected
// shards can be written as letters. The endings "one" and "two" give the filter tests something to
// match across shards.
HARNESS_CASE(shard_a_one) {}
HARNESS_CASE(shard_b_two) {}
HARNESS_CASE(shard_c_one) {}
HARNESS_CASE(shard_d_two) {}
// The reason given here must reappear as the message of the skipped element in the XML file.
HARNESS_IGNORED_CASE(shard_e_ignored, "left out on purpose") {}
HARNESS_CASE(shard_f_fails) {
    HARNESS_REQUIRE(false, "the failing case");
}

// Listed by hand, because sharding goes by position: moving an entry changes which shard it falls
// into and breaks the expected splits below. The macros define the descriptors under the case's
// name with "_case" added.
const std::vector<const harness::case_descriptor*> table = {&shard_a_one_case,     &shard_b_two_case,
                                                            &shard_c_one_case,     &shard_d_two_case,
                                                            &shard_e_ignored_case, &shard_f_fails_case};

using harness_test::environment_of;
using harness_test::run_output;

run_output run_cases(std::vector<std::string> arguments, std::map<std::string, std::string> variables) {
    return harness_test::run_cases(table, std::move(arguments), std::move(variables));
}

// Opened in binary so that line endings are compared as written. A file that cannot be opened
// reads as an empty string, so a test that compares two files must also check that they are not
// empty.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text_of(const fs::path& path) {
    return path.string();
}

// What differs between two runs of the same cases without --report-time:
// when and where they ran, in the XML output file. Two runs a second apart,
// or on either side of a minute, must compare equal once these are masked.
std::string without_time_and_host(const std::string& report) {
    // The character class stops at the closing quote, so only the attribute's value is replaced
    // and the rest of the document still takes part in the comparison.
    const std::string masked = std::regex_replace(report, std::regex(R"(timestamp="[^"]*")"), R"(timestamp="T")");
    return std::regex_replace(masked, std::regex(R"(hostname="[^"]*")"), R"(hostname="H")");
}

struct shard_variables_case {
    const char* label;
    std::map<std::string, std::string> variables;
    std::optional<harness::shard> expected;  // none: no sharding
    std::string failure;                     // the message when the pair is refused
};

class shard_variables : public testing::TestWithParam<shard_variables_case> {};

TEST_P(shard_variables, are_taken_or_refused_by_name) {
    const auto environment = environment_of(GetParam().variables);
    // Both arguments are the same environment, so these rows say nothing about how the two are
    // told apart.
    const auto read = harness::read_test_runner_protocol(environment, environment);
    // A refused pair has no protocol to look at, hence the early return after comparing the
    // message.
    if (!GetParam().failure.empty()) {
        ASSERT_TRUE(std::holds_alternative<harness::harness_failure>(read));
        EXPECT_EQ(std::get<harness::harness_failure>(read).message, GetParam().failure);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<harness::test_runner_protocol>(read));
    const auto& sharding = std::get<harness::test_runner_protocol>(read).sharding;
    // Must be an ASSERT: if the two disagreed, the lines below would read through an empty
    // optional.
    ASSERT_EQ(sharding.has_value(), GetParam().expected.has_value());
    if (sharding) {
        EXPECT_EQ(sharding->index, GetParam().expected->index);
        EXPECT_EQ(sharding->total, GetParam().expected->total);
    }
}

// The index counts from 0, so with 3 shards the highest valid one is 2 and index 3 is refused. A
// single shard is still sharding, not the absence of it. Setting one variable without the other is
// an error instead of an unsharded run, and each message quotes the value as it was given, even
// when it is empty. The label becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    pairs, shard_variables,
    testing::Values(shard_variables_case{"absent", {}, std::nullopt, ""},
                    shard_variables_case{"middle_of_three",
                                         {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "1"}},
                                         harness::shard{1, 3},
                                         ""},
                    shard_variables_case{
                        "one_shard", {{"TEST_TOTAL_SHARDS", "1"}, {"TEST_SHARD_INDEX", "0"}}, harness::shard{0, 1}, ""},
                    shard_variables_case{"index_not_below_total",
                                         {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "3"}},
                                         std::nullopt,
                                         "TEST_SHARD_INDEX is `3`, should be below TEST_TOTAL_SHARDS (`3`)."},
                    shard_variables_case{"zero_shards",
                                         {{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
                                         std::nullopt,
                                         "TEST_TOTAL_SHARDS is `0`, should be a positive integer."},
                    shard_variables_case{"total_not_a_number",
                                         {{"TEST_TOTAL_SHARDS", "three"}, {"TEST_SHARD_INDEX", "0"}},
                                         std::nullopt,
                                         "TEST_TOTAL_SHARDS is `three`, should be a positive integer."},
                    shard_variables_case{"negative_index",
                                         {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "-1"}},
                                         std::nullopt,
                                         "TEST_SHARD_INDEX is `-1`, should be a number."},
                    shard_variables_case{"empty_index",
                                         {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", ""}},
                                         std::nullopt,
                                         "TEST_SHARD_INDEX is ``, should be a number."},
                    shard_variables_case{"index_alone",
                                         {{"TEST_SHARD_INDEX", "0"}},
                                         std::nullopt,
                                         "TEST_SHARD_INDEX is `0`, but TEST_TOTAL_SHARDS is not set."},
                    shard_variables_case{"total_alone",
                                         {{"TEST_TOTAL_SHARDS", "2"}},
                                         std::nullopt,
                                         "TEST_TOTAL_SHARDS is `2`, but TEST_SHARD_INDEX is not set."}),
    [](const testing::TestParamInfo<shard_variables_case>& info) { return std::string(info.param.label); });

// Drops the ignored flag, since the shard tests care only about which cases are left and in what
// order.
std::vector<std::string> names_of(const std::vector<harness::selected_case>& selection) {
    std::vector<std::string> names;
    for (const auto& selected : selection) names.emplace_back(selected.descriptor->name);
    return names;
}

// The cases of the table by their letter, so that a shard reads "ace".
std::vector<std::string> cases_lettered(std::string_view letters) {
    std::vector<std::string> names;
    for (const char letter : letters) {
        // Index 6, the length of "shard_", is where the letter stands; the names in the table must
        // keep that prefix.
        for (const auto* descriptor : table)
            if (descriptor->name[std::string_view("shard_").size()] == letter) names.emplace_back(descriptor->name);
    }
    return names;
}

// Written out by hand rather than derived: the k-th selected case (from 0)
// goes to shard k mod total, so that every case runs in exactly one shard.
TEST(shards, deal_the_selection_out_in_turn) {
    // Each entry must list exactly as many shards as its total, because the loop below indexes it
    // by shard. With 4 shards, positions 0 and 4 fall to shard 0, which gives "ae"; with 7 shards
    // and six cases the last shard is empty.
    const std::pair<std::size_t, std::vector<std::string_view>> splits[] = {
        {1, {"abcdef"}},
        {2, {"ace", "bdf"}},
        {3, {"ad", "be", "cf"}},
        {4, {"ae", "bf", "c", "d"}},
        {7, {"a", "b", "c", "d", "e", "f", ""}},
    };
    const harness::run_config config;
    for (const auto& [total, shards] : splits) {
        for (std::size_t index = 0; index < total; ++index) {
            // Selected afresh for each shard, because apply_test_runner_protocol narrows the
            // selection in place. The default settings keep the ignored case, so it is dealt out
            // like the others.
            auto selection = harness::select_cases(table, config);
            harness::test_runner_protocol protocol;
            protocol.sharding = harness::shard{index, total};
            harness::apply_test_runner_protocol(selection, protocol, false);
            EXPECT_EQ(names_of(selection), cases_lettered(shards[index])) << index << " of " << total;
        }
    }
}

// The further filter narrows what the command line selected, and the
// shards split what is left, so that no shard is left with nothing to do
// while another runs all the matches.
TEST(shards, split_what_the_filters_leave) {
    harness::run_config config;
    // Traced through: "one" and "two" select a, b, c and d, "_two" leaves b and d, and shard 1 of
    // 2 takes the second of these, d. Sharding before the further filter would have left both b
    // and d.
    config.filters = {"one", "two"};
    auto selection = harness::select_cases(table, config);
    harness::test_runner_protocol protocol;
    protocol.test_only = "_two";
    protocol.sharding = harness::shard{1, 2};
    harness::apply_test_runner_protocol(selection, protocol, false);
    EXPECT_EQ(names_of(selection), std::vector<std::string>{"shard_d_two"});

    // With exact matching, "_two" would have to be a whole name, so it leaves nothing. The filters
    // are cleared and the sharding is reset first, so that the empty result can come only from the
    // further filter.
    config.exact = true;
    config.filters.clear();
    selection = harness::select_cases(table, config);
    protocol.sharding.reset();
    harness::apply_test_runner_protocol(selection, protocol, true);
    EXPECT_TRUE(selection.empty());
}

// Gives each test a temporary directory of its own and the paths of the three files a runner may
// ask for. Only the paths are prepared; a file found there was written by the run or by the test
// itself.
class runner_files : public testing::Test {
protected:
    // Declared first because members are initialised in order of declaration and the paths below
    // are built from it.
    platform::temp_dir dir = platform::temp_dir::create();
    fs::path xml = dir.path() / "test.xml";
    fs::path status = dir.path() / "shard_status";
    fs::path premature = dir.path() / "premature_exit";

    // The index comes before the total, as in harness::shard. Both are passed as text, so a test
    // can also hand over a pair that must be refused.
    std::map<std::string, std::string> variables(std::string index, std::string total) {
        return {{"TEST_SHARD_INDEX", std::move(index)},
                {"TEST_TOTAL_SHARDS", std::move(total)},
                {"TEST_SHARD_STATUS_FILE", text_of(status)},
                {"XML_OUTPUT_FILE", text_of(xml)},
                {"TEST_PREMATURE_EXIT_FILE", text_of(premature)}};
    }
};

TEST_F(runner_files, a_shard_runs_its_cases_and_leaves_the_files_the_runner_reads) {
    // Shard 0 of 2: shard_a_one, shard_c_one, shard_e_ignored.
    const auto result = run_cases({"--test-threads", "1"}, variables("0", "2"));
    // Shard 0 holds the ignored case but not the failing one, so the run succeeds. The other
    // shard's three cases are counted as filtered out.
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("running 3 tests\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("test shard_c_one ... ok"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("shard_b_two"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("3 filtered out"), std::string::npos) << result.out;
    // A finished run leaves the shard status file in place, while the premature exit file must no
    // longer be there.
    EXPECT_TRUE(fs::exists(status));
    EXPECT_FALSE(fs::exists(premature));
    // The time and host of the run are the file's only varying parts; the
    // timestamp is the UTC time to the second.
    const std::string written = read_file(xml);
    // The raw values are checked for their form here, before they are masked for the exact
    // comparison below.
    EXPECT_TRUE(std::regex_search(written, std::regex(R"( timestamp="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ" hostname="[^"]*")")))
        << written;
    const std::string document = without_time_and_host(written);
    // Begins with the quote that closes the name attribute and ends with the one that opens the
    // line number, so it fits between the pieces of the expected document.
    const std::string source = R"(" file="tests/unit/harness/test_runner_protocol_test.cpp" line=")";
    // The whole document is compared, so a new or reordered attribute fails this test. Line
    // numbers are taken from the descriptors, which lets the cases above move freely. The ignored
    // case counts in both tests=\"3\" and skipped=\"1\".
    EXPECT_EQ(document, R"(<?xml version="1.0" encoding="UTF-8"?><testsuites>)"
                        R"(<testsuite name="test" package="test" id="0" errors="0" failures="0" tests="3" skipped="1")"
                        R"( timestamp="T" hostname="H" >)"
                        R"(<testcase classname="integration" name="shard_a_one)" +
                            source + std::to_string(shard_a_one_case.start_line) +
                            R"(" time="0"/>)"
                            R"(<testcase classname="integration" name="shard_c_one)" +
                            source + std::to_string(shard_c_one_case.start_line) +
                            R"(" time="0"/>)"
                            R"(<testcase classname="integration" name="shard_e_ignored)" +
                            source + std::to_string(shard_e_ignored_case.start_line) +
                            R"(" time="0">)"
                            R"(<skipped message="left out on purpose"/></testcase>)"
                            "<system-out/><system-err/></testsuite></testsuites>\n");
}

// A report left by an earlier run is replaced, not added to or written
// over in part: what its reader finds is this run's report alone, byte for
// byte what a run writes into a new file.
TEST_F(runner_files, report_files_left_by_an_earlier_run_hold_this_run_alone) {
    // Runs the same shard into the given directory. Only the XML file and the log go there; the
    // status file and the premature exit file stay at the fixture's paths and are shared by both
    // runs.
    const auto run_into = [&](const fs::path& directory) {
        auto files = variables("0", "2");
        files["XML_OUTPUT_FILE"] = text_of(directory / "test.xml");
        const auto result = run_cases({"--test-threads", "1", "--logfile", text_of(directory / "log")}, files);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
    };
    const fs::path fresh = dir.path() / "fresh";
    const fs::path stale = dir.path() / "stale";
    fs::create_directories(fresh);
    fs::create_directories(stale);
    // Longer than either report, so that a write over it leaves a tail.
    const std::string left_over = "<?xml version=\"1.0\"?><testsuites/>\n" + std::string(4096, 'x') + "\n";
    // Each stream is a temporary that is closed at the end of its statement, so the old contents
    // are on disk before the run starts.
    for (const char* name : {"test.xml", "log"}) std::ofstream(stale / name, std::ios::binary) << left_over;

    run_into(fresh);
    run_into(stale);
    for (const char* name : {"test.xml", "log"}) {
        const std::string written = read_file(fresh / name);
        // Without this check, two missing files would both read as empty and compare equal.
        EXPECT_FALSE(written.empty()) << name;
        EXPECT_EQ(without_time_and_host(read_file(stale / name)), without_time_and_host(written)) << name;
    }
}

TEST_F(runner_files, a_failing_shard_names_its_failure_in_the_document_whatever_the_console_format) {
    // Shard 1 of 2: shard_b_two, shard_d_two, shard_f_fails.
    const auto result = run_cases({"--test-threads", "1", "-q"}, variables("1", "2"));
    // The status for a run with a failed case is 101.
    EXPECT_EQ(result.status, 101);
    EXPECT_NE(result.out.find("2 passed; 1 failed; 0 ignored; 0 measured; 3 filtered out"), std::string::npos)
        << result.out;
    // The XML document goes to its file only; the console keeps the format chosen on the command
    // line.
    EXPECT_EQ(result.out.find("<?xml"), std::string::npos) << result.out;
    const std::string document = read_file(xml);
    EXPECT_NE(document.find(R"(failures="1" tests="3" skipped="0")"), std::string::npos) << document;
    // The failure element must carry the message given to HARNESS_REQUIRE, and captured output
    // must follow in a CDATA section. The contents of that section are left open.
    EXPECT_NE(document.find(R"(<testcase classname="integration" name="shard_f_fails")"
                            R"( file="tests/unit/harness/test_runner_protocol_test.cpp" line=")" +
                            std::to_string(shard_f_fails_case.start_line) +
                            R"(" time="0"><failure message="the failing case" type="assert"/><system-out><![CDATA[)"),
              std::string::npos)
        << document;
    EXPECT_NE(document.find("the failing case"), std::string::npos) << document;
    // Failed, but the run completed: the report is whole.
    EXPECT_FALSE(fs::exists(premature));
}

TEST_F(runner_files, a_refused_shard_pair_runs_nothing_and_writes_no_file) {
    // Index 2 is the first value past the end for 2 shards. The pair is refused before anything is
    // printed to standard output, and the reason goes to standard error.
    const auto result = run_cases({}, variables("2", "2"));
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("TEST_SHARD_INDEX is `2`, should be below TEST_TOTAL_SHARDS (`2`)."), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(xml));
    EXPECT_FALSE(fs::exists(status));
}

// The cases in the order the run reported them (one thread: in the order
// they ran).
std::vector<std::string> order_run(const std::string& report) {
    std::vector<std::string> names;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("test ") && line.find(" ... ") != std::string::npos)
            names.push_back(line.substr(5, line.find(" ... ") - 5));
    }
    return names;
}

// The shard is taken first and its own cases shuffled: the same seed then
// gives the order that shuffling just those cases gives, whatever the other
// shards hold. Seeds that give different orders show that it shuffles at all.
TEST_F(runner_files, the_shuffle_reorders_within_the_shard) {
    // Shard 1 of 2 holds positions 1, 3 and 5 of the table.
    const auto shard = cases_lettered("bdf");
    std::set<std::vector<std::string>> orders;
    for (const std::uint64_t seed : {1, 2, 3, 7}) {
        auto shuffled = variables("1", "2");
        // --shuffle-seed is passed together with -Z unstable-options and this variable.
        shuffled["HARNESS_UNSTABLE"] = "1";
        const auto run = run_cases(
            {"--test-threads", "1", "-Z", "unstable-options", "--shuffle-seed", std::to_string(seed)}, shuffled);
        EXPECT_NE(run.out.find("running 3 tests"), std::string::npos) << run.out << run.err;

        // Computes the expected order without any sharding: the shard's three cases are selected
        // by their whole names, which keeps them in table order, and then shuffled with the same
        // seed. If the run shuffled before it took the shard, the cases in it would in general
        // differ from these.
        harness::run_config just_the_shard;
        just_the_shard.filters = shard;
        just_the_shard.exact = true;
        auto expected = harness::select_cases(table, just_the_shard);
        harness::shuffle_cases(expected, seed);
        EXPECT_EQ(order_run(run.out), names_of(expected)) << "seed " << seed << "\n" << run.out;
        orders.insert(order_run(run.out));
    }
    // Three cases have six possible orders, so single seeds may well agree. At least two different
    // orders among the four seeds are enough to show that the seed matters.
    EXPECT_GT(orders.size(), 1u) << "every seed ran the shard in one order";
}

// The user never typed these paths: the error names each, and nothing runs.
TEST_F(runner_files, a_file_that_cannot_be_created_is_named_and_nothing_runs) {
    // Neither directory exists, so no file can be created below it.
    const fs::path missing = dir.path() / "no" / "such";
    for (const char* variable : {"XML_OUTPUT_FILE", "TEST_PREMATURE_EXIT_FILE", "TEST_SHARD_STATUS_FILE"}) {
        auto unwritable = variables("0", "1");
        // Spoils one path at a time while the others stay usable, so the error must come from the
        // variable under test.
        unwritable[variable] = text_of(missing / "file");
        const auto result = run_cases({}, unwritable);
        EXPECT_EQ(result.status, 101) << variable;
        // Finding the text at position 0 means that the message starts with it. The word after
        // "cannot" is left open, as it may differ between the files.
        EXPECT_EQ(result.err.rfind("error: io error when listing tests: cannot ", 0), 0u) << result.err;
        // The path must appear in full between backquotes. What follows "not found: " is not
        // compared.
        EXPECT_NE(result.err.find(" `" + text_of(missing / "file") + "`: not found: "), std::string::npos)
            << result.err;
        EXPECT_EQ(result.out.find("running"), std::string::npos) << result.out;
    }
}

TEST_F(runner_files, a_listing_shows_the_cases_of_the_shard_and_the_further_filter) {
    auto listed = variables("0", "2");
    // The filter "two" leaves b and d, and shard 0 of 2 takes b. Taking the shard first would have
    // left a, c and e, none of which matches, and the listing would be empty.
    listed["TESTBRIDGE_TEST_ONLY"] = "two";
    const auto result = run_cases({"--list"}, listed);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "shard_b_two: test\n\n1 test, 0 benchmarks\n");
}

}  // namespace
