// The settings pass: command line, environment and the suite's own
// settings in, one run configuration out; and a listing that selects as
// the run does, whatever narrows the selection.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness/case.hpp"
#include "harness/checks.hpp"
#include "harness/main.hpp"
#include "odd_file_name.hpp"
#include "platform/temp_dir.hpp"
#include "run_in_process.hpp"
#include "settings/run_settings.hpp"

namespace fs = std::filesystem;

namespace {

using harness_test::environment_of;

harness::run_config settings_of(std::vector<std::string> arguments, std::map<std::string, std::string> variables,
                                const harness::main_settings& suite = {}) {
    const auto read = harness::read_run_settings(arguments, environment_of(std::move(variables)), suite);
    const auto* config = std::get_if<harness::run_config>(&read.configured);
    if (config == nullptr) {
        ADD_FAILURE() << "no run configuration";
        return {};
    }
    return *config;
}

struct precedence_row {
    const char* label;
    std::map<std::string, std::string> variables;
    std::vector<std::string> arguments;
    std::size_t retries;
    std::size_t rounds;  // 0: no repeat
    bool until_fail;
    bool own_process;
};

// One rule for every setting the suite can ask for: a variable that is set
// wins over the suite's field, unset leaves the field, and the option that
// forces cases in-process wins over both.
TEST(run_settings, a_variable_that_is_set_wins_over_the_suites_field) {
    harness::main_settings suite;
    suite.retries = 2;
    suite.repeat_rounds = 3;
    suite.process_per_case = true;
    const std::vector<std::string> forced{"-Z", "unstable-options", "--force-run-in-process"};
    const precedence_row rows[] = {
        {"unset", {}, {}, 2, 3, false, true},
        {"retries 0", {{"HARNESS_RETRIES", "0"}}, {}, 0, 3, false, true},
        {"retries 5", {{"HARNESS_RETRIES", "5"}}, {}, 5, 3, false, true},
        {"repeat 1", {{"HARNESS_REPEAT", "1"}}, {}, 2, 1, false, true},
        {"repeat until fail", {{"HARNESS_REPEAT", "until-fail:4"}}, {}, 2, 4, true, true},
        {"in-process by the variable", {{"HARNESS_PROCESS_PER_CASE", "0"}}, {}, 2, 3, false, false},
        {"in-process by the option", {{"HARNESS_PROCESS_PER_CASE", "1"}, {"HARNESS_UNSTABLE", ""}}, forced, 2, 3,
         false, false},
    };
    for (const auto& row : rows) {
        const auto config = settings_of(row.arguments, row.variables, suite);
        EXPECT_EQ(config.retries, row.retries) << row.label;
        EXPECT_EQ(config.repeat ? config.repeat->rounds : 0, row.rounds) << row.label;
        EXPECT_EQ(config.repeat && config.repeat->until_fail, row.until_fail) << row.label;
        EXPECT_EQ(config.own_process, row.own_process) << row.label;
    }
    const auto plain = settings_of({}, {{"HARNESS_PROCESS_PER_CASE", "1"}});
    EXPECT_TRUE(plain.own_process);
    EXPECT_EQ(plain.retries, 0u);
    EXPECT_FALSE(plain.repeat.has_value());
}

// A text value that is not valid UTF-8 counts as unset; a file's name is
// taken as it is.
TEST(run_settings, text_that_is_not_unicode_is_unset_and_a_file_name_is_kept) {
    const auto config = settings_of({}, {{"HARNESS_TEST_THREADS", "\xff"},
                                         {"HARNESS_RETRIES", "1\xff"},
                                         {"HARNESS_RERUN_FAILED", harness_test::odd_file_name().text},
                                         {"TEST_TMPDIR", harness_test::odd_file_name().text}});
    EXPECT_EQ(config.retries, 0u);
    ASSERT_TRUE(config.thread_count.has_value());
    EXPECT_GE(*config.thread_count, 1u);
    ASSERT_TRUE(config.rerun_failed.has_value());
    EXPECT_EQ(config.rerun_failed->native(), harness_test::odd_file_name().native.native());
    ASSERT_TRUE(config.temporary_root.has_value());
    EXPECT_EQ(config.temporary_root->native(), harness_test::odd_file_name().native.native());
}

// A listing reads nothing that only a run needs: a value there that the
// run would refuse does not stop it.
TEST(run_settings, a_listing_leaves_the_settings_of_a_run_unread) {
    const std::map<std::string, std::string> refused{{"HARNESS_TEST_THREADS", "0"},
                                                     {"HARNESS_CASE_TIMEOUT", "never"}};
    const auto listing = settings_of({"--list"}, refused);
    EXPECT_FALSE(listing.thread_count.has_value());
    EXPECT_FALSE(listing.case_timeout.has_value());
    const auto run = harness::read_run_settings({}, environment_of(refused), {});
    ASSERT_TRUE(std::holds_alternative<harness::harness_failure>(run.configured));
    EXPECT_EQ(std::get<harness::harness_failure>(run.configured).message,
              "HARNESS_TEST_THREADS is `0`, should be a positive integer.");
}

// What a failure of the harness itself needs is there even when the rest
// of the settings is refused.
TEST(run_settings, how_to_tell_of_a_failure_is_read_whatever_else_fails) {
    const auto read = harness::read_run_settings(
        {}, environment_of({{"HARNESS_RETRIES", "x"},
                            {"HARNESS_BACKTRACE", "1"},
                            {"TEST_INFRASTRUCTURE_FAILURE_FILE", harness_test::odd_file_name().text}}),
        {});
    EXPECT_TRUE(std::holds_alternative<harness::harness_failure>(read.configured));
    EXPECT_TRUE(read.reporting.backtraces);
    ASSERT_TRUE(read.reporting.infrastructure_failure_file.has_value());
    EXPECT_EQ(read.reporting.infrastructure_failure_file->native(), harness_test::odd_file_name().native.native());
}

HARNESS_CASE(narrowed_a_passes) {}
HARNESS_CASE(narrowed_b_fails) {
    HARNESS_REQUIRE(false, "fails");
}
HARNESS_CASE(narrowed_c_passes) {}
HARNESS_CASE(narrowed_d_fails) {
    HARNESS_REQUIRE(false, "fails");
}
HARNESS_CASE(narrowed_e_passes) {}

const std::vector<const harness::case_descriptor*> narrowed_table = {
    &narrowed_a_passes_case, &narrowed_b_fails_case, &narrowed_c_passes_case, &narrowed_d_fails_case, &narrowed_e_passes_case};

// The names a listing shows ("NAME: test") or a run ran ("test NAME ...").
std::set<std::string> names_in(const std::string& output, bool listing) {
    std::set<std::string> names;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (listing) {
            if (const auto end = line.find(": test"); end != std::string::npos) names.insert(line.substr(0, end));
        } else if (line.starts_with("test ") && line.find(" ... ") != std::string::npos) {
            names.insert(line.substr(5, line.find(' ', 5) - 5));
        }
    }
    return names;
}

// A listing is the run that does not run: each narrowing of the selection
// (an earlier run's failures, the test runner's filter, its shards, all of
// them together) lists exactly the cases the run runs.
TEST(listing, lists_what_the_run_would_run_under_every_narrowing) {
    const platform::temp_dir dir = platform::temp_dir::create();
    const fs::path report = dir.path() / "earlier.json";
    std::ofstream(report, std::ios::binary) << "{ \"type\": \"test\", \"name\": \"narrowed_b_fails\", \"event\": \"failed\" }\n"
                                               "{ \"type\": \"test\", \"name\": \"narrowed_c_passes\", \"event\": \"failed\" }\n"
                                               "{ \"type\": \"test\", \"name\": \"narrowed_d_fails\", \"event\": \"failed\" }\n";
    const std::map<std::string, std::string> rerun{{"HARNESS_RERUN_FAILED", report.string()}};
    const std::map<std::string, std::string> test_only{{"TESTBRIDGE_TEST_ONLY", "passes"}};
    const std::map<std::string, std::string> shard{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "1"}};
    std::map<std::string, std::string> all = rerun;
    all.insert(shard.begin(), shard.end());
    all["TESTBRIDGE_TEST_ONLY"] = "_";
    const std::pair<const char*, std::map<std::string, std::string>> narrowings[] = {
        {"an earlier run's failures", rerun},
        {"the test runner's filter", test_only},
        {"a shard", shard},
        {"all together", all},
    };
    for (const auto& [label, variables] : narrowings) {
        const auto listed = harness_test::run_cases(narrowed_table, {"--list"}, variables);
        const auto ran = harness_test::run_cases(narrowed_table, {"--test-threads", "1"}, variables);
        EXPECT_EQ(listed.status, 0) << label << ": " << listed.err;
        const auto names = names_in(listed.out, true);
        EXPECT_EQ(names, names_in(ran.out, false)) << label << "\n" << listed.out << "\n" << ran.out;
        EXPECT_FALSE(names.empty()) << label;
        EXPECT_LT(names.size(), narrowed_table.size()) << label;
    }
}

// Under --exact the test runner's filter is a whole name, as the command
// line's filters are, not a part of one.
TEST(selection, the_test_runners_filter_is_a_whole_name_under_exact) {
    const std::vector<std::string> exact{"--exact", "--test-threads", "1"};
    const auto part = harness_test::run_cases(narrowed_table, exact, {{"TESTBRIDGE_TEST_ONLY", "passes"}});
    EXPECT_NE(part.out.find("running 0 tests\n"), std::string::npos) << part.out;
    const auto whole = harness_test::run_cases(narrowed_table, exact, {{"TESTBRIDGE_TEST_ONLY", "narrowed_c_passes"}});
    EXPECT_EQ(names_in(whole.out, false), std::set<std::string>{"narrowed_c_passes"}) << whole.out;
}

// A file named through a variable or an argument by a name that a lossy or
// narrow conversion would change (POSIX: bytes that are not UTF-8; Windows:
// characters no ANSI code page holds together) is the file the run uses.
TEST(file_settings, a_name_that_is_not_plain_text_names_the_file_used) {
    const platform::temp_dir dir = platform::temp_dir::create();
    const auto odd = harness_test::odd_file_name();
    const fs::path folder = dir.path() / odd.native;
    fs::create_directory(folder);
    std::string folder_text = dir.path().string();
    folder_text += '/';
    folder_text += odd.text;
    const auto in_folder = [&](const char* name) { return std::pair{folder_text + "/" + name, folder / name}; };
    const auto [report_text, report] = in_folder("earlier.json");
    const auto [xml_text, xml] = in_folder("test.xml");
    const auto [log_text, log] = in_folder("log");
    std::ofstream(report, std::ios::binary) << "{ \"type\": \"test\", \"name\": \"narrowed_d_fails\", \"event\": \"failed\" }\n";

    const auto ran = harness_test::run_cases(narrowed_table, {"--logfile", log_text},
                                             {{"HARNESS_RERUN_FAILED", report_text}, {"XML_OUTPUT_FILE", xml_text}});
    EXPECT_EQ(ran.status, 101) << ran.err;
    EXPECT_NE(ran.out.find("running 1 test\n"), std::string::npos) << ran.out;
    std::ifstream written_log(log, std::ios::binary);
    const std::string log_lines{std::istreambuf_iterator<char>(written_log), std::istreambuf_iterator<char>()};
    EXPECT_NE(log_lines.find("narrowed_d_fails"), std::string::npos) << log_lines;
    std::ifstream written_xml(xml, std::ios::binary);
    const std::string document{std::istreambuf_iterator<char>(written_xml), std::istreambuf_iterator<char>()};
    EXPECT_NE(document.find("name=\"narrowed_d_fails\""), std::string::npos) << document;
    // Nothing was written beside the folder under a changed name.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

}  // namespace
