#include "shell_words.hpp"

#include "platform/process.hpp"

namespace harness {

namespace {

// The C runtime splits the program name by a rule of its own; any other
// word is quoted as an argument, found after a placeholder program.
std::string quoted(const std::string& word, bool is_program) {
    if (is_program) return platform::quote_windows_command_line({word});
    const std::string placeholder = "p";
    const std::string line = platform::quote_windows_command_line({placeholder, word});
    return line.substr(placeholder.size() + 3);  // past `"p" `
}

}  // namespace

std::string shell_command_line(const std::vector<std::string>& words) {
    std::string line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i != 0) line += ' ';
        line += is_plain_word(words[i]) ? words[i] : quoted(words[i], i == 0);
    }
    return line;
}

}  // namespace harness
