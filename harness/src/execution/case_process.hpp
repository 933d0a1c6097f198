#pragma once
// Cases in processes of their own, the run's side: the run starts a child
// of its own executable for each case (case_process_request.hpp), which
// runs just that case and hands its result back (case_process_child.hpp);
// a crash, an exit or a hang of the child is then that case's failure, and
// the run goes on.

#include <chrono>
#include <filesystem>
#include <optional>

#include "execution/case_execution.hpp"
#include "platform/temp_dir.hpp"

namespace harness {

// What every case's child is started with; shared by the case threads for
// the whole run.
struct case_process_setup {
    std::filesystem::path executable;
    // Where the children write their results, one file each; removed with
    // the setup.
    platform::temp_dir results;
    // The hard time limit of a case; none: no limit.
    std::optional<std::chrono::duration<double>> case_timeout;
};

// Throws std::system_error when the executable's path or the directory
// cannot be had.
case_process_setup make_case_process_setup(std::optional<std::chrono::duration<double>> case_timeout);

// Runs the case in a child of this executable and judges how it ended.
// With capture, the child's standard output and error, whoever in it
// wrote them, are the case's captured output; without, they pass through.
case_execution execute_case_in_own_process(const case_descriptor& descriptor, const execution_settings& settings,
                                           const case_process_setup& setup);

}  // namespace harness
