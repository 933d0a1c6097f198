#pragma once
// The command that runs one case alone, as the run ran it: printed where a
// user is told how to see a failure again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace harness {

struct reproduction {
    std::filesystem::path program;              // platform::current_executable_path()
    std::string case_name;                      // the case's full name
    std::optional<std::uint64_t> shuffle_seed;  // set when the run shuffled
    bool process_per_case = false;              // the run gave each case a process of its own
};

// One line a user can paste into a shell:
// [HARNESS_PROCESS_PER_CASE=1 ][HARNESS_UNSTABLE=1 ]PROGRAM --exact NAME[ -Z unstable-options --shuffle-seed SEED]
// Each word that holds anything outside [A-Za-z0-9_./:=@%+,-] is quoted: POSIX shell single quotes
// ('it'\''s'); on Windows the double-quote rules of platform's quote_windows_command_line.
std::string reproduction_line(const reproduction& what);

}  // namespace harness
