#pragma once
// One function per command. Each returns the process exit status and
// reports its own errors on stderr.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "tool_environment.hpp"

namespace kiv {

struct run_context {
    tool_environment environment;
    // A usable handoff target. Left empty once forwarding to it has failed.
    std::optional<std::filesystem::path> target;
    // The arguments as given, to start a handoff target with.
    std::vector<std::string> arguments;
};

int run_help();
int run_version();
int run_list(const run_context& context, const command_line& command);
int run_whoami(const run_context& context);
int run_send(const run_context& context, const command_line& command);
int run_read(const run_context& context, const command_line& command);
int run_poll(const run_context& context, const command_line& command);

// Prints "kiv: " and the message on stderr; returns exit_failure.
int report_failure(std::string_view message);

// The state directory, or none after reporting that it is unknown.
std::optional<std::filesystem::path> state_directory(const run_context& context);

// The directory of an existing listener, or none after reporting why not. A
// listener directory exists once a listener has run; refusing unknown ids
// catches typos that would otherwise strand or lose messages.
std::optional<std::filesystem::path> existing_listener_directory(const run_context& context, const std::string& id);

}  // namespace kiv
