/*
 * Turns the argument list into either a filled command_line or an error text, touching nothing
 * else. parse_command_line settles help and version itself, then hands the whole list to one
 * parser per command; those start at index 1 because index 0 is the command name. Each parser
 * fills a fresh record and stops at the first problem through refuse, so a partly filled record
 * never reaches the caller. Listener ids are checked last, after the shape of the line has been
 * accepted.
 */
#include "command_line.hpp"

#include <charconv>
#include <cmath>

#include "listener_id.hpp"

namespace kiv {
namespace {

constexpr double max_pulse_seconds = 24 * 60 * 60;

bool is_help_flag(const std::string& argument) {
    return argument == "--help" || argument == "-h";
}

parse_outcome refuse(std::string error) {
    return {std::nullopt, std::move(error)};
}

// Returns the finished error text, or none when the id is acceptable, so a value here means
// failure.
std::optional<std::string> check_id(const std::string& id, handoff::path_rules rules) {
    if (const auto problem = listener_id_problem(id, rules)) {
        return "invalid listener id '" + id + "': " + *problem;
    }
    return std::nullopt;
}

bool is_option(const std::string& argument, std::string_view name) {
    // The character after the name must be '=', so "--max=5" matches "--max" but "--maximum" does
    // not.
    return argument == name || (argument.starts_with(name) && argument[name.size()] == '=');
}

// With `arguments[i]` the option `name`: its value, from "NAME=VALUE" or
// from the next argument (which is then taken); none when there is none.
std::optional<std::string> option_value(const std::vector<std::string>& arguments, std::size_t& i,
                                        std::string_view name) {
    const std::string& argument = arguments[i];
    // Relies on is_option having matched: anything longer than the name has '=' right after it.
    // "--max=" therefore yields an empty value, not none, and is left to the value's own parser to
    // refuse.
    if (argument.size() > name.size()) return argument.substr(name.size() + 1);
    // The next argument is taken whatever it looks like, so in "--max --foo" the value is "--foo".
    // Advancing the caller's index keeps its loop from reading that value again.
    if (i + 1 < arguments.size()) return arguments[++i];
    return std::nullopt;
}

// A whole number above 0, written in decimal digits alone.
std::optional<std::size_t> parse_count(const std::string& text) {
    std::size_t count = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, count);
    // from_chars takes no leading space or sign for an unsigned type and stops at the first
    // non-digit, so "12x" is caught by stop != end. Too large a number is reported through error.
    if (text.empty() || error != std::errc{} || stop != end || count == 0) return std::nullopt;
    return count;
}

parse_outcome parse_list(const std::vector<std::string>& arguments) {
    command_line line;
    line.command = command_name::list;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--all") {
            line.all = true;
        } else {
            return refuse("list: unexpected argument '" + arguments[i] + "'");
        }
    }
    return {line, {}};
}

parse_outcome parse_poll(const std::vector<std::string>& arguments, handoff::path_rules rules) {
    command_line line;
    line.command = command_name::poll;
    std::vector<std::string> positional;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--once") {
            line.once = true;
        } else if (argument == "--psyche") {
            line.psyche = true;
        } else if (is_option(argument, "--pulse-interval")) {
            const auto value = option_value(arguments, i, "--pulse-interval");
            if (!value) return refuse("poll: --pulse-interval needs a number of seconds");
            const auto interval = parse_seconds(*value);
            if (!interval) {
                return refuse("poll: invalid --pulse-interval '" + *value +
                              "': expected seconds greater than 0 and at most 86400");
            }
            // A repeated option overwrites the earlier value, so the last one wins.
            line.pulse_interval = *interval;
        } else if (argument.starts_with("--")) {
            return refuse("poll: unknown option '" + argument + "'");
        } else {
            positional.push_back(argument);
        }
    }
    // Counted after the loop, so options may stand before, between or after the two positionals.
    // An argument with a single dash, such as "-x", counts as a positional.
    if (positional.size() != 2) return refuse("poll: expected 'poll ID listen [options]'");
    if (positional[1] != "listen") {
        return refuse("poll: unknown mode '" + positional[1] + "' (the only mode is 'listen')");
    }
    if (auto error = check_id(positional[0], rules)) return refuse(std::move(*error));
    line.id = positional[0];
    return {line, {}};
}

parse_outcome parse_whoami(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return refuse("whoami: takes no arguments");
    command_line line;
    line.command = command_name::whoami;
    return {line, {}};
}

parse_outcome parse_send(const std::vector<std::string>& arguments, handoff::path_rules rules) {
    // The text must arrive as one argument; unquoted words raise the count and are refused. Its
    // content is not examined, so text starting with "--" passes.
    if (arguments.size() != 3) return refuse("send: expected 'send ID TEXT'");
    if (auto error = check_id(arguments[1], rules)) return refuse(std::move(*error));
    command_line line;
    line.command = command_name::send;
    line.id = arguments[1];
    line.text = arguments[2];
    return {line, {}};
}

parse_outcome parse_read(const std::vector<std::string>& arguments, handoff::path_rules rules) {
    command_line line;
    std::vector<std::string> positional;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (is_option(argument, "--max")) {
            const auto value = option_value(arguments, i, "--max");
            if (!value) return refuse("read: --max needs a number of messages");
            const auto count = parse_count(*value);
            if (!count) return refuse("read: invalid --max '" + *value + "' (expected a whole number above 0)");
            // Without the option max_messages stays empty, which keeps "no limit given" distinct
            // from any number.
            line.max_messages = *count;
        } else if (argument.starts_with("--") && argument.size() > 2) {
            return refuse("read: unknown option '" + argument + "'");
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 1) return refuse("read: expected 'read ID [--max N]'");
    if (auto error = check_id(positional[0], rules)) return refuse(std::move(*error));
    line.command = command_name::read;
    line.id = positional[0];
    return {line, {}};
}

}  // namespace

std::optional<std::chrono::milliseconds> parse_seconds(const std::string& text) {
    double seconds = 0;
    const char* const end = text.data() + text.size();
    // The fixed format rejects exponents: "1e3" stops at the 'e' and fails stop != end.
    const auto [stop, error] = std::from_chars(text.data(), end, seconds, std::chars_format::fixed);
    // from_chars also accepts "inf" and "nan". NaN must be refused here, since both range
    // comparisons below are false for it.
    if (error != std::errc{} || stop != end || !std::isfinite(seconds)) return std::nullopt;
    if (seconds <= 0 || seconds > max_pulse_seconds) return std::nullopt;
    const auto milliseconds = std::llround(seconds * 1000);
    // Rounding can turn a positive input into zero: "0.0004" gives 0.4 and rounds to 0, while
    // "0.0006" rounds to 1 ms.
    if (milliseconds < 1) return std::nullopt;
    return std::chrono::milliseconds(milliseconds);
}

parse_outcome parse_command_line(const std::vector<std::string>& arguments, handoff::path_rules rules) {
    if (arguments.empty()) return refuse("missing command");
    const std::string& name = arguments[0];

    // A default command_line already carries command_name::help, so an empty record is the request
    // for help.
    if (is_help_flag(name) || name == "help") return {command_line{}, {}};
    if (name == "--version") {
        command_line line;
        line.command = command_name::version;
        return {line, {}};
    }
    // `send` takes its text literally, so "--help" there is a message.
    if (name != "send") {
        // Runs before any command parser, so a help flag wins over other mistakes in the line,
        // over an unknown command name, and even where it stands as an option's value.
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            if (is_help_flag(arguments[i])) return {command_line{}, {}};
        }
    }

    if (name == "list") return parse_list(arguments);
    if (name == "poll") return parse_poll(arguments, rules);

    if (name == "whoami") return parse_whoami(arguments);
    if (name == "send") return parse_send(arguments, rules);
    if (name == "read") return parse_read(arguments, rules);
    return refuse("unknown command '" + name + "'");
}

}  // namespace kiv
