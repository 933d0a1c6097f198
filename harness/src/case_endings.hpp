#pragma once
// The messages of the ways a case can end other than by its own result:
// one wording whether the case ran on a thread of the harness or in a
// process of its own.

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

// A case that was still running when something else ended the run.
inline constexpr std::string_view cut_short = "cut short: the run ended while this case was running";

}  // namespace harness::case_endings
