#pragma once
// Running the selection: case threads, the result queue, the events of the
// report, the tally.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "ending/interruptible_run.hpp"
#include "settings/config.hpp"
#include "report/reporter.hpp"
#include "selection/selection.hpp"

namespace harness {

struct case_process_setup;

// What the schedule needs beside the run configuration: what the run made
// for it and the knob its own tests turn.
struct schedule_settings {
    // Threads, capture, limits, retries, repeats, fail fast: as settled.
    const run_config& run;
    // Each case runs in a child process of its own; null: on a thread here.
    // Shared with the case threads, which may outlive the run (fail fast).
    std::shared_ptr<const case_process_setup> own_process;
    // When the long-running notice is due (several threads only).
    std::chrono::steady_clock::duration long_running_after = std::chrono::seconds(60);
    // The suite's executable, for reproduction lines (retries or repeats on).
    std::filesystem::path program;
};

// Runs the selection in its order (shuffled first when `shuffle_seed` is
// set; each repeated round by a seed of its own), reporting and recording
// through `run` from run start to run finish, and returns the run's tally.
// `started` is when the run began (the suite time counts from it).
// Throws harness_fault when a case thread cannot be created for a reason
// other than the thread limit.
const run_tally& run_selection(const std::vector<selected_case>& selection, std::size_t filtered_out,
                               std::optional<std::uint64_t> shuffle_seed, const schedule_settings& settings,
                               interruptible_run& run, std::chrono::steady_clock::time_point started);

}  // namespace harness
