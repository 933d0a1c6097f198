#pragma once
// Turning the command line and the harness's own variables into the run
// configuration, step by step, each failure with its own message. The
// settings pass (run_settings.hpp) calls these; nothing else does.

#include <chrono>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <variant>

#include "settings/config.hpp"
#include "harness/run.hpp"
#include "settings/variable_values.hpp"

namespace harness {

// -h/--help: print the help screen, run nothing.
struct help_requested {};

// A command-line mistake: "error: " + message on standard error.
struct command_line_error {
    std::string message;
};

// An invalid environment value: a failure report of the main thread.
struct harness_failure {
    std::string message;
    std::source_location where;  // always `std::source_location::current()` written out
};

using configure_result = std::variant<run_config, help_requested, command_line_error, harness_failure>;

// `arguments` are those after the program name.
configure_result build_run_config(std::span<const std::string> arguments, const environment_view& environment);

// The thread count from the variable, read for a run (not for a listing):
// none when unset, or a failure when it is not a positive integer.
std::variant<std::optional<std::size_t>, harness_failure>
thread_count_from_environment(const environment_view& environment);

// The stack of case threads from the minimum-stack variable; the default
// when it is unset or unusable.
case_stack stack_size_from_environment(const environment_view& environment);

// The hard time limit of a case, in seconds (a decimal number): none when
// the variable is unset, or a failure when it is not a positive number.
std::variant<std::optional<std::chrono::duration<double>>, harness_failure>
case_timeout_from_environment(const environment_view& environment);

// Whether failure reports carry a backtrace (the backtrace variable).
bool backtraces_from_environment(const environment_view& environment);

// Whether a case that leaves a process running when it ends fails for it
// (the variable present and not "0"); by default it is only named.
bool fail_on_left_processes_from_environment(const environment_view& environment);

}  // namespace harness
