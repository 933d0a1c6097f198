#include "platform/process.hpp"

#include <algorithm>
#include <system_error>

namespace platform {

namespace {

// argv[0] is split by a rule of its own: everything up to the next quote
// when it starts with one, backslashes taken literally. So it is always
// quoted and never escaped; a quote inside it cannot be expressed (and no
// Windows file name holds one).
void append_program(std::string& line, const std::string& program) {
    if (program.find('"') != std::string::npos) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "a program name cannot contain a double quote");
    }
    line.push_back('"');
    line.append(program);
    line.push_back('"');
}

// The C runtime's rule for the other arguments: 2n backslashes before a
// quote stand for n backslashes, 2n+1 for n and a literal quote; elsewhere
// backslashes are literal.
void append_argument(std::string& line, const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        line.append(argument);
        return;
    }
    line.push_back('"');
    std::size_t at = 0;
    while (at < argument.size()) {
        // A run of other characters goes in as it stands.
        const std::size_t special = std::min(argument.find_first_of("\\\"", at), argument.size());
        line.append(argument, at, special - at);
        at = special;
        if (at == argument.size()) break;
        const std::size_t after = std::min(argument.find_first_not_of('\\', at), argument.size());
        const std::size_t backslashes = after - at;
        if (after < argument.size() && argument[after] == '"') {
            line.append(backslashes * 2 + 1, '\\');
            line.push_back('"');
            at = after + 1;
        } else if (after == argument.size()) {
            // Doubled so that they do not escape the closing quote.
            line.append(backslashes * 2, '\\');
            at = after;
        } else {
            line.append(backslashes, '\\');
            at = after;
        }
    }
    line.push_back('"');
}

}  // namespace

std::string quote_windows_command_line(const std::vector<std::string>& arguments) {
    // Room for every argument quoted, with its backslashes doubled at worst.
    std::size_t longest = 0;
    for (const auto& argument : arguments) longest += 2 * argument.size() + 3;
    std::string line;
    line.reserve(longest);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i == 0) {
            append_program(line, arguments[i]);
        } else {
            line.push_back(' ');
            append_argument(line, arguments[i]);
        }
    }
    return line;
}

}  // namespace platform
