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

#include "settings/config.hpp"
#include "report/reporter.hpp"
#include "selection/selection.hpp"

namespace harness {

struct case_process_setup;

struct schedule_settings {
    std::size_t threads = 1;
    bool capture = true;
    bool run_cases = true;
    bool run_benchmarks = false;
    bool fail_fast = false;
    std::optional<time_limits> time;
    case_stack stack;
    // The hard time limit of one case (HARNESS_CASE_TIMEOUT); none: no limit.
    std::optional<std::chrono::duration<double>> case_timeout;
    // Each case runs in a child process of its own; null: on a thread here.
    // Shared with the case threads, which may outlive the run (fail fast).
    std::shared_ptr<const case_process_setup> own_process;
    // When the long-running notice is due (several threads only).
    std::chrono::steady_clock::duration long_running_after = std::chrono::seconds(60);
    // A failed case runs again up to this many more times before its
    // result is reported.
    std::size_t retries = 0;
    // None: the selection runs once.
    std::optional<repeat_plan> repeat;
    // A report shows the output of passed cases at the finish, so a
    // repeated run keeps its passed results too.
    bool passed_output_shown = false;
    // A case that leaves a process running when it ends fails for it.
    bool fail_on_left_processes = false;
    // The suite's executable, for reproduction lines (retries or repeats on).
    std::filesystem::path program;
};

// Runs the selection in its order (shuffled first when `shuffle_seed` is
// set; each repeated round by a seed of its own) and drives `report` from run start to run
// finish. `started` is when the run began (the suite time counts from it).
// Throws harness_failure when a case thread cannot be created for a reason
// other than the thread limit.
run_tally run_selection(const std::vector<selected_case>& selection, std::size_t filtered_out,
                        std::optional<std::uint64_t> shuffle_seed, const schedule_settings& settings, reporter& report,
                        std::chrono::steady_clock::time_point started);

}  // namespace harness
