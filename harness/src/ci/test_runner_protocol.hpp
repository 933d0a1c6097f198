#pragma once
// What the run does for a test runner that drives a suite from outside
// (Bazel, and the tools that speak its protocol), from what the settings
// read of its variables (settings/test_runner_variables.hpp): which shard
// leave the files it reads back (its filter and shards narrow the
// selection, in selection/selection.hpp).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "settings/config.hpp"
#include "selection/selection.hpp"

namespace harness {

// Tells the test runner that the harness could not run the cases, not that
// they failed: `part` on the first line, `reason` on the second. Best
// effort: the run is failing already, and says why on standard error.
void write_infrastructure_failure(const std::filesystem::path& file, std::string_view part, std::string_view reason);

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
