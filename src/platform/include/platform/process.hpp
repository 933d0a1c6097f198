#pragma once
// Starting child processes: captured runs, inherited-stdio runs and
// replacing the current process image.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

// The value of a variable in a child's environment: UTF-8 text, or a path,
// which reaches the child in the platform's own form (POSIX bytes, Windows
// UTF-16) even where it is not valid text, so that the child names the
// same file.
class environment_value {
public:
    environment_value(std::string_view text);
    environment_value(const std::string& text) : environment_value(std::string_view(text)) {}
    environment_value(const char* text) : environment_value(std::string_view(text)) {}
    environment_value(const std::filesystem::path& path) : native_(path.native()) {}

    const std::filesystem::path::string_type& native() const noexcept { return native_; }

private:
    std::filesystem::path::string_type native_;
};

struct process_command {
    // Started as given; never looked up on a search path.
    std::filesystem::path program;
    // UTF-8 texts, passed unchanged as the child's argv[1..].
    std::vector<std::string> arguments;
    // Applied to the child's copy of our environment, in order; a later
    // entry with the same name replaces an earlier one (on Windows names
    // compare without case). Our own environment is never changed.
    std::vector<std::pair<std::string, environment_value>> environment_overrides;
    // Only run_captured honours it: past the limit the child is killed.
    std::optional<std::chrono::milliseconds> time_limit;
};

// The exit code of a child stopped at its time limit, on every platform:
// the code TerminateProcess gives it on Windows, and on POSIX in place of
// the kill signal.
inline constexpr std::int32_t exit_code_when_timed_out = 1;

struct process_result {
    // None when the platform reports none (a POSIX child killed by a signal).
    std::optional<std::int32_t> exit_code;
    // The child was still running at its time limit and was stopped; its
    // exit code is then exit_code_when_timed_out.
    bool timed_out = false;
    std::string standard_output;  // raw bytes
    std::string standard_error;   // raw bytes
};

// Runs the command with stdin a pipe closed at once and stdout/stderr each
// drained to the end by a reader thread of its own. Returns after the child
// has ended and both pipes reached their end. Throws std::system_error when
// the child cannot be started or waited for; a read error yields an empty
// buffer instead.
process_result run_captured(const process_command& command);

// Runs the command with our own stdin/stdout/stderr and waits for it.
// Throws std::system_error when it cannot be started or waited for.
std::optional<std::int32_t> run_inheriting(const process_command& command);

// Replaces the current process image (POSIX execv with the overrides
// applied). Returns only on failure, with the error. On Windows there is no
// such facility and the result is always an error (std::errc::not_supported).
std::error_code replace_current_process(const process_command& command);

// Builds a Windows command line that the C runtime's argument parser splits
// back into exactly `arguments` (argv[0] included). Throws std::system_error
// (invalid_argument) for a program name with a double quote, which that
// parser cannot be given. Pure; built everywhere so its cases run on Linux
// too.
std::string quote_windows_command_line(const std::vector<std::string>& arguments);

}  // namespace platform
