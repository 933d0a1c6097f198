#pragma once
// Cases in processes of their own: the run starts a child of its own
// executable for each case, which runs just that case and hands its result
// back; a crash, an exit or a hang of the child is then that case's
// failure, and the run goes on.

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "case_execution.hpp"
#include "harness/main.hpp"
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

// The child's side: when `arguments` are those a case's child is started
// with, runs that case here and returns the process's exit status;
// otherwise none, and the process is an ordinary run.
std::optional<int> run_case_process(case_table table, std::span<const std::string> arguments,
                                    const environment_view& environment);

}  // namespace harness
