// The suite is only as good as the faults it catches. Each row runs a build
// of the suite against one fault tool (tests/faults/tools) and checks that
// exactly the expected cases fail, each with its expected message, that all
// other cases pass, and that the run leaves nothing in its temporary
// directory. The first row runs the suite against the real kiv.

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.hpp"
#include "platform/self.hpp"
#include "platform/temp_dir.hpp"
#include "platform/text.hpp"

namespace {

namespace fs = std::filesystem;

// One row drives one run of the suite. The name picks the build to start and also becomes part of
// the test's name, so it holds only letters, digits and underscores. The map is the complete list
// of cases that may fail: a case that is not in it must report ok, and an empty map asks for a run
// that ends with exit code 0.
struct fault_row {
    const char* fault;  // empty for the real kiv
    // Failing case -> a fragment of its failure message.
    std::map<std::string, std::string> failures;
    // Why the suite cannot see this fault on POSIX, if it cannot.
    const char* unseen_on_posix = nullptr;
};

// googletest finds this overload by argument-dependent lookup when it prints a parameter; it must
// stay in the namespace of fault_row to be found.
void PrintTo(const fault_row& row, std::ostream* out) {
    *out << (*row.fault ? row.fault : "the real kiv");
}

#ifdef _WIN32
// A constant instead of a conditional block in the test, so that the skip is compiled on each
// platform.
constexpr bool on_windows = true;
#else
constexpr bool on_windows = false;
#endif

// The cases that go through run_list in handoff_integration.cpp. All five require exit code 0, so
// a fault in the exit code of `list` breaks them together. A new case of that kind must be added
// here, or the list_exits_1 row meets a failure it does not expect.
constexpr const char* all_list_cases[] = {
    "handoff_none_when_installpath_has_no_binary", "handoff_none_when_installpath_points_to_same_binary",
    "handoff_none_when_manifest_malformed_passes_through", "handoff_none_when_manifest_missing_passes_through",
    "handoff_none_when_zet_hadrel_missing"};

std::map<std::string, std::string> every_list_case(const std::string& fragment) {
    std::map<std::string, std::string> failures;
    for (const auto* name : all_list_cases) failures[name] = fragment;
    return failures;
}

// Fragments are searched as substrings, so most stop where the tool's own output begins, as after
// "got: ". Their wording has to follow the messages in handoff_integration.cpp. For example,
// handoff_marker_on_list adds "HANDOFF: nothing pending" and breaks four of the five list cases;
// the fifth looks for the longer "HANDOFF: trampoline ->" and still passes.
const fault_row rows[] = {
    {"", {}},
    {"handoff_marker_on_list",
     {{"handoff_none_when_manifest_missing_passes_through", "no HANDOFF marker expected with missing manifest, got: "},
      {"handoff_none_when_manifest_malformed_passes_through",
       "no HANDOFF marker expected with malformed manifest, got: "},
      {"handoff_none_when_zet_hadrel_missing", "no HANDOFF marker expected with missing zet@hadrel, got: "},
      {"handoff_none_when_installpath_has_no_binary",
       "no HANDOFF marker expected when installPath has no kiv.exe, got: "}}},
    {"list_hint_on_stdout",
     {{"handoff_none_when_manifest_missing_passes_through", "expected LIST-05 hint in stderr, got: "}}},
    {"list_exits_1", every_list_case("assertion `left == right` failed\n  left: 1\n right: 0\n")},
    {"forward_unannounced",
     {{"trampoline_forwards_to_new_binary",
       "expected 'HANDOFF: trampoline ->' marker proving exec happened; got stderr='"}}},
    {"marker_without_target",
     {{"trampoline_forwards_to_new_binary", "HANDOFF marker should reference binary_b's path; got stderr='"}},
     "the path check accepts the copy's bare file name anywhere on stderr, and there the file name is "
     "\"kiv\", which the tool's own messages (\"kiv: ...\") contain"},
    {"forward_reports_exec_failure", {{"trampoline_forwards_to_new_binary", "trampoline should succeed, stderr: "}}},
    {"forwards_to_itself",
     {{"handoff_none_when_installpath_points_to_same_binary",
       "HANDOFF marker must not appear when target == current_exe, got: "}}},
    {"guarded_run_mentions_forwarding",
     {{"trampoline_guard_breaks_infinite_loop", "trampoline should be guarded, got stderr: "}}},
    {"help_banner_missing", {{"trampoline_guard_breaks_infinite_loop", "expected help banner, got stdout='"}}},
    {"no_duplicate_marker",
     {{"handoff_child_env_bypasses_duplicate_guard",
       "control run must emit DUPLICATE (validates guard works); got: "}}},
    {"duplicate_guard_not_lifted",
     {{"handoff_child_env_bypasses_duplicate_guard", "with KIV_HANDOFF_CHILD=1, DUPLICATE must NOT appear; got: "}}},
    {"handoff_child_exits_1",
     {{"handoff_child_does_not_wipe_inbox",
       "assertion `left != right` failed: exit code must not be 1 \xE2\x80\x94 bypass may have failed; stderr: "},
      {"handoff_child_env_bypasses_duplicate_guard",
       "assertion `left != right` failed: with bypass, exit must not be 1 (DUPLICATE); got code=1 stderr="},
      {"handoff_child_defers_via_sentinel_exit_code",
       "Fix D: handoff-child must exit with HANDOFF_DEFER_EXIT_CODE (42), got code=1 stderr="}}},
    {"inbox_emptied",
     {{"handoff_child_does_not_wipe_inbox", "inbox/foo.msg must survive handoff child spawn (no --setup in argv)"}}},
    {"bubble_tag_with_space",
     {{"handoff_child_defers_via_sentinel_exit_code",
       "Fix D: stderr must contain 'HANDOFF_BUBBLE:fix-d-defer-test'; got: "}}},
    {"stdio_relay_marker",
     {{"handoff_child_defers_via_sentinel_exit_code",
       "Fix D: stderr MUST NOT contain stdio-relay 'HANDOFF:fix-d-defer-test target='; that would indicate"},
      {"under_wrapper_env_causes_exit_2_and_defer_tag",
       "stderr must NOT contain stdio-relay 'HANDOFF:under-wrap-defer-test target='; got: "}}},
    {"wrapper_exit_0",
     {{"under_wrapper_env_causes_exit_2_and_defer_tag",
       "assertion `left == right` failed: exit code must be 2 for HANDOFF_DEFER; stderr='"}}},
    {"defer_tag_without_handoff",
     {{"under_wrapper_env_without_handoff_polls_normally",
       "stderr must NOT contain HANDOFF_DEFER when no handoff is pending; got: "}}},
    {"pulse_on_stderr",
     {{"under_wrapper_env_without_handoff_polls_normally", "stdout must contain PULSE_TRIGGER; got: "}}},
    // The deferral case stops the tool at its own 20 seconds and judges the
    // code of the stopped tool; the whoami run reaches the suite's general
    // limit and says so.
    {"hangs",
     {{"trampoline_forwards_to_new_binary",
       "failed to run kiv whoami: kiv whoami did not end within 60 seconds and was stopped; stdout so far: ''; "
       "stderr so far: 'kiv: waiting for something that never comes\n'"},
      {"handoff_child_defers_via_sentinel_exit_code",
       "Fix D: handoff-child must exit with HANDOFF_DEFER_EXIT_CODE (42), got code="}}},
};

// What one run of the suite reported.
struct suite_report {
    std::map<std::string, std::string> outcomes;  // case -> ok, FAILED, ignored...
    std::map<std::string, std::string> failure_output;
};

// Blank lines are kept, and a last line without a line end counts too, while a final line end adds
// no empty line: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        auto line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();  // Windows consoles
        lines.push_back(std::move(line));
        // Without a further line end, `end` is the text's size, so this passes it and ends the
        // loop.
        start = end + 1;
    }
    return lines;
}

// Reads the pretty report: "test NAME ... OUTCOME" lines, then the captured
// output of each failed case under "---- NAME stdout ----".
suite_report read_report(const std::string& text) {
    suite_report report;
    // The failed case whose captured output is being read; empty outside such output.
    std::string section;
    for (const auto& line : lines_of(text)) {
        const auto dots = line.find(" ... ");
        // The empty section matters: a line of captured output that looks like a result must not
        // be taken for an outcome.
        if (line.starts_with("test ") && dots != std::string::npos && section.empty()) {
            report.outcomes[line.substr(5, dots - 5)] = line.substr(dots + 5);
        } else if (line.starts_with("---- ") && line.ends_with(" stdout ----")) {
            // Five characters for "---- " and twelve for " stdout ----". In "---- passes stdout
            // ----", 23 characters long, that leaves the six of "passes".
            section = line.substr(5, line.size() - 5 - 12);
        } else if (line == "failures:") {
            // Ends the last section, so that the list of names after it is not added to that
            // case's output.
            section.clear();
        } else if (!section.empty()) {
            // The line end goes back on, because some expected fragments span several lines.
            report.failure_output[section] += line + "\n";
        }
    }
    return report;
}

// The extension comes from this test's own executable, so the name fits the platform. With an
// empty fault the suite lies beside this test; with "list_exits_1" it is
// faults/list_exits_1/handoff_integration below the same directory.
fs::path suite_for(const std::string& fault) {
    const auto bin = platform::current_executable_path().parent_path();
    const auto name = "handoff_integration" + platform::current_executable_path().extension().string();
    return fault.empty() ? bin / name : bin / "faults" / fault / name;
}

class suite_against : public testing::TestWithParam<fault_row> {};

TEST_P(suite_against, fails_exactly_the_cases_the_tool_breaks) {
    const auto& row = GetParam();
    // Skips before anything is started, so a row with a reason costs nothing on POSIX.
    if (row.unseen_on_posix && !on_windows) GTEST_SKIP() << row.unseen_on_posix;
    auto temp = platform::temp_dir::create();
    platform::process_command command;
    command.program = suite_for(row.fault);
    // Every directory the suite makes goes here, so that we can see what it
    // leaves behind.
    const auto temp_text = platform::lossy_path_text(temp.path());
    command.environment_overrides = {{"TMPDIR", temp_text}, {"TMP", temp_text}, {"TEMP", temp_text}};
    // Must stay well above the suite's own limits: in the "hangs" row one case alone waits 60
    // seconds for the tool and another 20.
    command.time_limit = std::chrono::minutes(8);
    const auto result = platform::run_captured(command);
    const auto output = platform::lossy_utf8(result.standard_output);
    SCOPED_TRACE(output + platform::lossy_utf8(result.standard_error));

    const auto report = read_report(output);
    // The number of entries in the suite's case_table, the ignored one included; a change there
    // needs one here. It is an ASSERT because the loop below would check nothing if the report
    // could not be read.
    ASSERT_EQ(report.outcomes.size(), 17u);
    for (const auto& [name, outcome] : report.outcomes) {
        SCOPED_TRACE(name);
        const auto expected = row.failures.find(name);
        // This case is never run, so it reports its reason for being ignored instead of ok,
        // whatever the fault.
        if (name == "chain_root_still_uses_stdio_relay") {
            EXPECT_TRUE(outcome.starts_with("ignored, negative-control: ")) << outcome;
        } else if (expected == row.failures.end()) {
            EXPECT_EQ(outcome, "ok");
        } else {
            EXPECT_EQ(outcome, "FAILED");
            // A failed case without captured output yields an empty string, in which no expected
            // fragment is found. The reference keeps the temporary string alive.
            const auto& failure = report.failure_output.count(name) ? report.failure_output.at(name) : "";
            EXPECT_NE(failure.find(expected->second), std::string::npos) << failure;
        }
    }
    // The loop above sees only reported cases; this catches a row that names a case the suite does
    // not have.
    for (const auto& [name, fragment] : row.failures) EXPECT_TRUE(report.outcomes.count(name)) << name;
    // The suite ends with 101 when a case failed. The ignored case does not count as a failure.
    EXPECT_EQ(result.exit_code, row.failures.empty() ? 0 : 101);
    // Must run while `temp` still exists, as its directory is what is examined.
    EXPECT_TRUE(fs::is_empty(temp.path())) << "the suite left files in " << temp_text;
}

INSTANTIATE_TEST_SUITE_P(tool, suite_against, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<fault_row>& info) {
                             // Test names allow no blanks and must not be empty, so the text of
                             // PrintTo cannot serve here.
                             return std::string(*info.param.fault ? info.param.fault : "real_kiv");
                         });

}  // namespace
