#pragma once
// The command that runs one case alone, as the run ran it: printed where a
// user is told how to see a failure again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/shell_quoting.hpp"
#include "report/reporter.hpp"

namespace harness {

struct reproduction {
    std::filesystem::path program;              // platform::current_executable_path()
    std::string case_name;                      // the case's full name
    std::optional<std::uint64_t> shuffle_seed;  // set when the run shuffled
    bool process_per_case = false;              // the run gave each case a process of its own
};

// One line a user can paste into the platform's shell:
// [HARNESS_PROCESS_PER_CASE=1 ][HARNESS_UNSTABLE=1 ]PROGRAM --exact NAME[ -Z unstable-options --shuffle-seed SEED]
// on POSIX; on Windows the variables are set by cmd.exe's `set NAME=1&& `.
// Each word is quoted for that shell (platform/shell_quoting.hpp).
std::string reproduction_line(const reproduction& what, platform::shell shell = platform::native_shell);

// How the run ran, for the command that runs one case again alone.
struct reproduction_settings {
    std::filesystem::path program;
    std::optional<std::uint64_t> shuffle_seed;  // the run's
    bool process_per_case = false;
};

// The line for an outcome's case, in the order of the round it ran in: the
// seed of that round when it had one, else the run's.
std::string reproduction_line(const reproduction_settings& run, const case_outcome& outcome);

}  // namespace harness
