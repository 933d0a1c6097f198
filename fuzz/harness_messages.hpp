#pragma once
// Recognising the harness's command-line and environment messages: each has
// one fixed form, with at most one part that comes from the input.

#include <span>
#include <string>
#include <string_view>

namespace fuzz {

// What the messages may quote from the run: its arguments and the value of
// each environment variable (empty when unset).
struct message_inputs {
    std::span<const std::string> arguments;
    std::string_view (*variable)(std::string_view name);
};

// Empty when `message` (a command-line error, without "error: ") is one of
// the harness's fixed ones and quotes only what the input holds; else the reason.
std::string judge_command_line_error(std::string_view message, const message_inputs& inputs);

// The same for a failure raised by an invalid environment value.
std::string judge_environment_failure(std::string_view message, const message_inputs& inputs);

}  // namespace fuzz
