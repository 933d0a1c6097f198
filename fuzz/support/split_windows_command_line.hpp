#pragma once
// The inverse of Windows command-line quoting: how the Microsoft C runtime
// splits a command line into argv.

#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// argv[0] first, then the other arguments, split by the C runtime's rules.
std::vector<std::string> split_windows_command_line(std::string_view line);

}  // namespace fuzz
