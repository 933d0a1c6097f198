#pragma once
// The command line of kiv as a plain record, parsed without side effects.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "handoff/path_equality.hpp"

namespace kiv {

enum class command_name { help, version, list, whoami, send, read, poll };

inline constexpr std::chrono::milliseconds default_pulse_interval{30'000};

struct command_line {
    command_name command = command_name::help;
    bool all = false;     // list --all
    std::string id;       // send, read, poll
    std::string text;     // send
    bool once = false;    // poll --once
    bool psyche = false;  // poll --psyche
    std::optional<std::size_t> max_messages;  // read --max N
    std::chrono::milliseconds pulse_interval = default_pulse_interval;
};

struct parse_outcome {
    std::optional<command_line> command;  // none when the line is refused
    std::string error;                    // why, naming the bad value
};

// `rules` decides which listener ids are refused (see listener_id.hpp).
parse_outcome parse_command_line(const std::vector<std::string>& arguments, handoff::path_rules rules);

// Seconds as a positive decimal number ("2", "0.5") with millisecond
// resolution, at most one day; none for anything else.
std::optional<std::chrono::milliseconds> parse_seconds(const std::string& text);

}  // namespace kiv
