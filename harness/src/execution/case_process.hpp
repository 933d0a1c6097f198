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
#include "settings/config.hpp"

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
    // Where each case's own temporary root is made.
    std::filesystem::path temporary_root;
    // What the child is told of the run's settings, which it does not read
    // again: its thread's stack, whether its reports carry backtraces, and
    // whether what the case leaves running fails it.
    std::size_t stack_bytes = default_stack_size;
    bool backtraces = false;
    bool fail_on_left_processes = false;
};

// Throws std::system_error when the executable's path or the directory
// cannot be had.
case_process_setup make_case_process_setup(const run_config& config, bool backtraces);

// Runs the case in a child of this executable and judges how it ended.
// With capture, the child's standard output and error, whoever in it
// wrote them, are the case's captured output; without, they pass through.
case_execution execute_case_in_own_process(const case_descriptor& descriptor, const execution_settings& settings,
                                           const case_process_setup& setup);

}  // namespace harness
