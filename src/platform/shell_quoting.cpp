#include "platform/shell_quoting.hpp"

#include <string_view>

#include "platform/process.hpp"

namespace platform {

namespace {

bool is_plain_word(std::string_view word, shell kind) noexcept {
    if (word.empty()) return false;
    // '%' starts a variable's expansion in cmd.exe, wherever it stands.
    const std::string_view punctuation = kind == shell::posix ? "_./:=@%+,-" : "_./:=@+,-";
    for (const char c : word) {
        const bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter_or_digit && punctuation.find(c) == std::string_view::npos) return false;
    }
    return true;
}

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

std::string posix_line(const std::vector<shell_variable>& variables, const std::vector<std::string>& words) {
    std::string line;
    for (const shell_variable& variable : variables) {
        line += variable.name;
        line += '=';
        line += is_plain_word(variable.value, shell::posix) ? variable.value : single_quoted(variable.value);
        line += ' ';
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i != 0) line += ' ';
        line += is_plain_word(words[i], shell::posix) ? words[i] : single_quoted(words[i]);
    }
    return line;
}

bool caret_escaped_by_cmd(char c) noexcept {
    return std::string_view("^&|<>()\"").find(c) != std::string_view::npos;
}

// Text that cmd.exe passes on as it stands, read outside double quotes.
// A caret makes the next character plain (a quote so escaped opens no
// quotes); a '%' cannot be, but a caret after it names a variable that no
// one defines, and cmd.exe then removes the caret. A '%' at the very end
// starts nothing and keeps no caret, which would continue the line.
std::string cmd_escaped(std::string_view text) {
    std::string escaped;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (caret_escaped_by_cmd(c)) escaped += '^';
        escaped += c;
        if (c == '%' && at + 1 < text.size() && !caret_escaped_by_cmd(text[at + 1])) escaped += '^';
    }
    return escaped;
}

// The C runtime splits the program name by a rule of its own; any other
// word is quoted as an argument, found after a placeholder program.
std::string runtime_argument(const std::string& word) {
    const std::string placeholder = "p";
    const std::string line = quote_windows_command_line({placeholder, word});
    return line.substr(placeholder.size() + 3);  // past `"p" `
}

std::string cmd_line(const std::vector<shell_variable>& variables, const std::vector<std::string>& words) {
    std::string line;
    for (const shell_variable& variable : variables) {
        // No blank before "&&": it would end the value.
        line += "set ";
        line += cmd_escaped(variable.name + '=' + variable.value);
        line += "&& ";
    }
    if (words.empty()) return line;
    // cmd.exe finds the program's name by its own rule, in which quotes
    // must stand as they are; a Windows path holds no quote.
    line += is_plain_word(words[0], shell::cmd) ? words[0] : quote_windows_command_line({words[0]});
    std::string arguments;
    for (std::size_t i = 1; i < words.size(); ++i) {
        arguments += ' ';
        arguments += is_plain_word(words[i], shell::cmd) ? words[i] : runtime_argument(words[i]);
    }
    return line + cmd_escaped(arguments);
}

}  // namespace

std::string shell_command_line(shell kind, const std::vector<shell_variable>& variables,
                               const std::vector<std::string>& words) {
    return kind == shell::posix ? posix_line(variables, words) : cmd_line(variables, words);
}

}  // namespace platform
