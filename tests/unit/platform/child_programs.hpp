#pragma once
// Finding and starting the programs of tests/children, which the build
// puts next to this test executable.

#include "platform/process.hpp"
#include "platform/self.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

inline std::filesystem::path child_program(std::string_view name) {
    return platform::current_executable_path().parent_path() /
           ("child_" + std::string(name) + HANDOFF_EXECUTABLE_SUFFIX);
}

inline platform::process_command child_command(std::string_view name, std::vector<std::string> arguments = {}) {
    platform::process_command command;
    command.program = child_program(name);
    command.arguments = std::move(arguments);
    return command;
}

// The NUL-terminated pieces that echo_args and echo_env write.
inline std::vector<std::string> split_at_nul(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        pieces.push_back(text.substr(start, end - start));
    }
    return pieces;
}

// Set up per platform in process_platform_test.*.cpp.
std::error_code missing_program_error();
