#include "shell_words.hpp"

namespace harness {

namespace {

// Inside single quotes nothing is special but the quote itself, which
// closes the quotes, is written escaped and opens them again.
std::string single_quoted(std::string_view word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace

std::string shell_command_line(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        line += is_plain_word(word) ? word : single_quoted(word);
    }
    return line;
}

}  // namespace harness
