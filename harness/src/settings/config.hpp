#pragma once
// The run configuration: everything the command line, the environment and
// the suite's own settings decide, filled once, in one pass
// (run_settings.hpp), before anything runs. Nothing past that pass reads
// the environment: a stage that needs a setting finds it here.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/case.hpp"

namespace harness {

// The variables the harness reads: its own, all with one prefix, then those
// of the systems that run it. A test runner's protocol has its own reader
// (test_runner_variables.cpp). A new one is named here, gets its field in
// run_config and is read in read_run_settings (run_settings.cpp).
namespace variables {
inline constexpr std::string_view test_threads = "HARNESS_TEST_THREADS";
inline constexpr std::string_view no_capture = "HARNESS_NOCAPTURE";
inline constexpr std::string_view unstable_override = "HARNESS_UNSTABLE";
inline constexpr std::string_view shuffle = "HARNESS_TEST_SHUFFLE";
inline constexpr std::string_view shuffle_seed = "HARNESS_TEST_SHUFFLE_SEED";
inline constexpr std::string_view time_unit = "HARNESS_TEST_TIME_UNIT";
inline constexpr std::string_view time_integration = "HARNESS_TEST_TIME_INTEGRATION";
inline constexpr std::string_view time_doc_example = "HARNESS_TEST_TIME_DOCTEST";
inline constexpr std::string_view min_stack = "HARNESS_MIN_STACK";
inline constexpr std::string_view backtrace = "HARNESS_BACKTRACE";
inline constexpr std::string_view case_timeout = "HARNESS_CASE_TIMEOUT";
inline constexpr std::string_view process_per_case = "HARNESS_PROCESS_PER_CASE";
inline constexpr std::string_view retries = "HARNESS_RETRIES";
inline constexpr std::string_view rerun_failed = "HARNESS_RERUN_FAILED";
inline constexpr std::string_view repeat = "HARNESS_REPEAT";
inline constexpr std::string_view fail_on_left_processes = "HARNESS_FAIL_ON_LEFT_PROCESSES";
// Set in a case's own process: which attempt at the case it is (1 first).
inline constexpr std::string_view attempt = "HARNESS_ATTEMPT";
// Where temporary directories go; the harness sets it for a case's own
// process, so that whatever the case makes is removed with its process.
inline constexpr std::string_view temporary_root = "TEST_TMPDIR";
// GitHub Actions sets the first to "true" in every step it runs.
inline constexpr std::string_view github_actions = "GITHUB_ACTIONS";
inline constexpr std::string_view github_workspace = "GITHUB_WORKSPACE";
}  // namespace variables

// The stack size of case threads unless the minimum-stack variable sets one.
inline constexpr std::size_t default_stack_size = 2 * 1024 * 1024;

// The stack size of case threads, and the minimum-stack variable's value
// when it is what set the size (for a message when no thread can be made
// with it); empty when the default holds.
struct case_stack {
    std::size_t bytes = default_stack_size;
    std::optional<std::string> asked_by_variable;
};

enum class ignored_handling { normal, also, only };
enum class color_setting { automatic, always, never };
enum class output_format { pretty, terse, json, junit };

struct time_threshold {
    std::chrono::milliseconds warn;
    std::chrono::milliseconds critical;
};

struct time_limits {
    bool fail_on_excess = false;
    time_threshold unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
    time_threshold integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    time_threshold doc_example{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    time_threshold other{std::chrono::seconds(60), std::chrono::seconds(120)};

    const time_threshold& for_kind(case_kind kind) const noexcept {
        switch (kind) {
            case case_kind::unit:
                return unit;
            case case_kind::integration:
                return integration;
            case case_kind::doc_example:
                return doc_example;
            case case_kind::other:
                break;
        }
        return other;
    }
};

// How often the selection runs: `rounds` times, or up to that many and no
// further than the first round with a failure.
struct repeat_plan {
    std::size_t rounds = 1;
    bool until_fail = false;
};

struct shard {
    std::size_t index = 0;  // 0-based
    std::size_t total = 1;
};

// What a test runner that drives the suite from outside (Bazel, and the
// tools that speak its protocol) asks of the run through its variables.
// Without them nothing of the run changes.
struct test_runner_protocol {
    std::optional<shard> sharding;                             // TEST_TOTAL_SHARDS, TEST_SHARD_INDEX
    std::optional<std::filesystem::path> shard_status_file;    // TEST_SHARD_STATUS_FILE
    std::optional<std::filesystem::path> xml_output_file;      // XML_OUTPUT_FILE
    std::optional<std::string> test_only;                      // TESTBRIDGE_TEST_ONLY
    std::optional<std::filesystem::path> premature_exit_file;  // TEST_PREMATURE_EXIT_FILE
    std::optional<std::filesystem::path> undeclared_outputs;   // TEST_UNDECLARED_OUTPUTS_DIR
    bool fail_fast = false;                                    // TESTBRIDGE_TEST_RUNNER_FAIL_FAST
};

struct run_config {
    bool list_only = false;
    std::vector<std::string> filters;
    bool exact = false;
    std::vector<std::string> skip_filters;
    ignored_handling ignored = ignored_handling::normal;
    bool exclude_should_fail = false;
    bool run_cases = true;
    bool run_benchmarks = false;
    std::optional<std::filesystem::path> log_file;
    bool no_capture = false;
    color_setting color = color_setting::automatic;
    output_format format = output_format::pretty;
    bool show_output = false;
    // For a run, always set: the option, else the variable, else the
    // processors. A listing leaves it unset (and the variable unread).
    std::optional<std::size_t> thread_count;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;
    std::optional<time_limits> time;
    bool fail_fast = false;
    bool force_in_process = false;
    bool unstable_allowed = false;
    // A failed case runs again up to this many more times.
    std::size_t retries = 0;
    // None: the selection runs once, as ordinary runs do.
    std::optional<repeat_plan> repeat;
    // Only the cases that failed in the report this file holds run.
    std::optional<std::filesystem::path> rerun_failed;
    test_runner_protocol test_runner;
    // The settings below matter to a run only; a listing leaves them as
    // they are here, without reading (or refusing) their variables.
    // The hard time limit of one case; none: no limit.
    std::optional<std::chrono::duration<double>> case_timeout;
    case_stack stack;
    // Each case runs in a child process of its own.
    bool own_process = false;
    // Failure reports carry a backtrace.
    bool backtraces = false;
    // A case that leaves a process running when it ends fails for it; by
    // default the process is only named.
    bool fail_on_left_processes = false;
    // Running as a step of GitHub Actions: the failures become annotations,
    // their paths relative to the workspace when there is one.
    bool github_actions = false;
    std::optional<std::filesystem::path> github_workspace;
    // Where the harness's own temporary directories go; none: the system's.
    std::optional<std::filesystem::path> temporary_root;
};

}  // namespace harness
