#pragma once
// What a test runner that drives a suite from outside (Bazel, and the tools
// that speak its protocol) asks of the run through the environment: which
// shard of the selection to run, which further filter to apply, and where
// to leave the files it reads back. Without these variables nothing of the
// run changes.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "settings/configure.hpp"
#include "harness/run.hpp"
#include "selection/selection.hpp"

namespace harness {

struct shard {
    std::size_t index = 0;  // 0-based
    std::size_t total = 1;
};

struct test_runner_protocol {
    std::optional<shard> sharding;                             // TEST_TOTAL_SHARDS, TEST_SHARD_INDEX
    std::optional<std::filesystem::path> shard_status_file;    // TEST_SHARD_STATUS_FILE
    std::optional<std::filesystem::path> xml_output_file;      // XML_OUTPUT_FILE
    std::optional<std::string> test_only;                      // TESTBRIDGE_TEST_ONLY
    std::optional<std::filesystem::path> premature_exit_file;  // TEST_PREMATURE_EXIT_FILE
    std::optional<std::filesystem::path> undeclared_outputs;   // TEST_UNDECLARED_OUTPUTS_DIR
    bool fail_fast = false;                                    // TESTBRIDGE_TEST_RUNNER_FAIL_FAST
};

// TEST_INFRASTRUCTURE_FAILURE_FILE, read apart from the rest: it is wanted
// exactly when the rest (or anything else) kept the run from starting.
std::optional<std::filesystem::path> infrastructure_failure_file(const environment_view& environment);

// Tells the test runner that the harness could not run the cases, not that
// they failed: `part` on the first line, `reason` on the second. Best
// effort: the run is failing already, and says why on standard error.
void write_infrastructure_failure(const std::filesystem::path& file, std::string_view part, std::string_view reason);

// The protocol's variables, or a failure naming the variable when the shard
// pair is malformed or inconsistent: running every case in every shard
// would pass for a sharded run while doing the work N times over.
std::variant<test_runner_protocol, harness_failure> read_test_runner_protocol(const environment_view& environment);

// Narrows a selection in table order (before any shuffle): the further
// filter (a substring, or the whole name with `exact`), then the shard's
// cases, those at positions index, index + total, ... The shards of one
// selection together take each of its cases exactly once.
void apply_test_runner_protocol(std::vector<selected_case>& selection, const test_runner_protocol& protocol,
                                bool exact);

// The files the runner looks for while the run is on. Creating it touches
// the shard status file (the runner's sign that the suite knows sharding)
// and creates the premature-exit file; `completed` removes the latter, so
// that a run that ends any other way (an exit from a case, a crash, a
// kill) leaves it behind for the runner to see. Throws std::system_error
// when a file cannot be created.
class test_runner_files {
public:
    explicit test_runner_files(const test_runner_protocol& protocol);
    test_runner_files(const test_runner_files&) = delete;
    test_runner_files& operator=(const test_runner_files&) = delete;

    void completed();

private:
    std::optional<std::filesystem::path> premature_exit_file_;
};

}  // namespace harness
