#pragma once
// Starting child processes: captured runs, inherited-stdio runs and
// replacing the current process image.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/left_processes.hpp"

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

// Runs the command with stdin a pipe closed at once and stdout/stderr both
// drained to the end while it runs, so that it never blocks on a full pipe
// (on Linux in one poll on the calling thread, elsewhere by a reader thread
// per pipe). Returns after the child has ended and both pipes reached their
// end. Throws std::system_error when the child cannot be started or waited
// for; a read error yields an empty buffer instead.
process_result run_captured(const process_command& command);

// Runs the command with our own stdin/stdout/stderr and waits for it.
// Throws std::system_error when it cannot be started or waited for.
std::optional<std::int32_t> run_inheriting(const process_command& command);

// How a watched child ended (run_watched).
struct watched_result {
    // It ended by itself with this status (Windows: its whole exit code,
    // when that is not an exception code).
    std::optional<std::int32_t> exit_code;
    // It was ended by a fault or a signal, named as in
    // "SIGSEGV (segmentation fault)" or
    // "EXCEPTION_ACCESS_VIOLATION (0xc0000005)".
    std::optional<std::string> crash;
    // It was still running at its time limit and was stopped.
    bool timed_out = false;
    // What still held that stream a moment after the child and its tree
    // had ended (a daemon that left the tree), which was then stopped.
    std::vector<left_process> left_running;
};

// Where run_watched hands the captured stream, a read at a time, in write
// order, on a reader thread of its own: the caller keeps what it wants of
// a stream that may be far larger than it should hold.
using output_sink = std::function<void(std::string_view bytes)>;

// Runs the command as a tree of its own (POSIX: a process group; Windows:
// a job), on our standard input, with its standard output and error both
// into one captured stream handed to `captured` or, when that is null,
// onto ours. Returns once it
// has ended; whatever it started that still runs in its tree is ended
// then, so nothing it began outlives it. A process that left the tree and
// still holds the captured stream a few seconds later is stopped then
// (left_running), and the stream is read no longer than a few seconds
// more: the wait for the stream is bounded like the wait for the child. Past command.time_limit it is
// stopped with its tree: on POSIX first asked with SIGTERM, so that it can
// remove what it made, and killed if it has not ended a few seconds later.
// An interrupt of this process stops the tree like any other child's.
// Throws std::system_error when the child cannot be started or waited for.
watched_result run_watched(const process_command& command, const output_sink* captured);

// For a child that runs under run_watched: from now on a fault that this
// process does not handle itself ends it at once with the fault's code
// (Windows), with no debugger started and no error box shown that would
// keep it running until its time limit; and an abort ends it with a code
// that its parent names as one, not with the 3 that exit(3) gives too. On
// POSIX a fatal signal's default action already does that, and nothing
// changes. Process-wide, for good.
void end_at_once_on_unhandled_fault() noexcept;

// The name of an exception code with which a Windows process ended, as in
// "EXCEPTION_ACCESS_VIOLATION (0xc0000005)", or none for a code that is not
// an exception's (an ordinary exit status). Pure; built everywhere so its
// cases run on Linux too.
std::optional<std::string> describe_windows_exception(std::uint32_t exit_code);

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
