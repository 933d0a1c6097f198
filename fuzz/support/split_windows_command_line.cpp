#include "split_windows_command_line.hpp"

#include <cstddef>

namespace fuzz {
namespace {

// Only space and tab separate arguments for the C runtime; other white space
// (line feed, vertical tab) is part of an argument.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// argv[0] names a file, and no Windows file name holds a double quote, so
// the C runtime reads it by a simpler rule: quotes only switch blanks on and
// off as part of the name, and backslashes are always literal.
std::string program_name(std::string_view line, std::size_t& at) {
    std::string name;
    bool quoted = false;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && is_blank(c)) {
            break;
        } else {
            name.push_back(c);
        }
    }
    return name;
}

// One argument after argv[0]: 2n backslashes and a quote give n backslashes
// and open or close a quoted part, 2n+1 give n backslashes and a literal
// quote; inside a quoted part a doubled quote is one literal quote;
// backslashes before anything else are literal.
std::string next_argument(std::string_view line, std::size_t& at) {
    std::string argument;
    bool quoted = false;
    while (at < line.size()) {
        std::size_t backslashes = 0;
        while (at < line.size() && line[at] == '\\') {
            ++backslashes;
            ++at;
        }
        if (at < line.size() && line[at] == '"') {
            argument.append(backslashes / 2, '\\');
            if (backslashes % 2 == 1) {
                argument.push_back('"');
                ++at;
            } else if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
                argument.push_back('"');
                at += 2;
            } else {
                quoted = !quoted;
                ++at;
            }
            continue;
        }
        if (backslashes > 0) argument.append(backslashes, '\\');
        if (at == line.size() || (!quoted && is_blank(line[at]))) break;
        argument.push_back(line[at]);
        ++at;
    }
    return argument;
}

}  // namespace

// Written by hand: the splitting is the Windows C runtime's own, and no
// library on Linux offers it.
std::vector<std::string> split_windows_command_line(std::string_view line) {
    std::size_t at = 0;
    std::vector<std::string> arguments{program_name(line, at)};
    while (true) {
        while (at < line.size() && is_blank(line[at])) ++at;
        if (at == line.size()) break;
        arguments.push_back(next_argument(line, at));
    }
    return arguments;
}

}  // namespace fuzz
