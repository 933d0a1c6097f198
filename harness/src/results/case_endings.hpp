#pragma once
// The messages of the ways a case can end other than by its own result:
// one wording whether the case ran on a thread of the harness or in a
// process of its own.

#include <cstddef>
#include <string>
#include <string_view>

namespace harness::case_endings {

// A fatal signal or exception: `what` is e.g. "SIGSEGV (segmentation fault)
// at address 0x0" or "EXCEPTION_ACCESS_VIOLATION (0xc0000005) at address 0x0".
inline std::string crashed(std::string_view what) {
    return "the case crashed: " + std::string(what);
}

// exit(), quick_exit() (in-process) or the case's own process ending
// without a result (`call` then reads "its process exited with status 3").
inline std::string called_exit(std::string_view call) {
    return "the case ended the process: " + std::string(call);
}

// The hard time limit (HARNESS_CASE_TIMEOUT) passed; times in seconds
// with three decimals, as in the reports.
inline std::string ran_past_limit(std::string_view limit, std::string_view ran) {
    return "the case ran past its hard time limit of " + std::string(limit) + " (ran " + std::string(ran) + ")";
}

// A line of the case's output for a process it started that was still
// running when its process ended, and was stopped then. In-process no case
// can be told from another by what it started: the run names such a
// process on its standard error, once its cases have ended.
inline std::string left_running(long long id, std::string_view command_line) {
    return "the case left process " + std::to_string(id) + " running, and it was stopped: " +
           std::string(command_line) + "\n";
}
// The failure of a case that passed but left processes running, when the
// run is told to fail such a case.
inline std::string left_processes_running(std::size_t count) {
    return "the case left " + std::to_string(count) + (count == 1 ? " process" : " processes") +
           " running when it ended";
}
inline std::string run_left_running(long long id, std::string_view command_line) {
    return "warning: a case left process " + std::to_string(id) + " running, and it was stopped: " +
           std::string(command_line) + "\n";
}

// A case that was still running when something else ended the run.
inline constexpr std::string_view cut_short = "cut short: the run ended while this case was running";

}  // namespace harness::case_endings
