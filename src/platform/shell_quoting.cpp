#include "platform/shell_quoting.hpp"

#include <algorithm>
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

// Text that cmd.exe passes on as it stands, read outside double quotes: a
// caret makes the next character plain, and a quote so escaped opens no
// quotes.
std::string caret_escaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (caret_escaped_by_cmd(c)) escaped += '^';
        escaped += c;
    }
    return escaped;
}

// The arguments as the C runtime reads them, written so that cmd.exe passes
// them on as they stand. Every character cmd.exe acts on is caret-escaped,
// but for '%', which no caret keeps from expanding everywhere (wine's
// cmd.exe removes carets first). Each run of '%' stands alone between two
// quotes of its own instead: the runtime reads them away, and the name
// between two '%' then holds a quote, which no variable's does. The
// backslashes just before such a quote are doubled, so that the runtime
// still reads them as they were.
std::string cmd_escaped_arguments(std::string_view runtime_text) {
    std::string escaped;
    std::size_t backslashes = 0;  // just written
    for (std::size_t at = 0; at < runtime_text.size(); ++at) {
        const char c = runtime_text[at];
        if (c == '%') {
            const std::size_t end = std::min(runtime_text.find_first_not_of('%', at), runtime_text.size());
            escaped.append(backslashes, '\\');
            escaped += '"';
            escaped.append(end - at, '%');
            escaped += '"';
            at = end - 1;
            backslashes = 0;
            continue;
        }
        if (caret_escaped_by_cmd(c)) escaped += '^';
        escaped += c;
        backslashes = c == '\\' ? backslashes + 1 : 0;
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
        line += caret_escaped(variable.name + '=' + variable.value);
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
    return line + cmd_escaped_arguments(arguments);
}

}  // namespace

std::string shell_command_line(shell kind, const std::vector<shell_variable>& variables,
                               const std::vector<std::string>& words) {
    return kind == shell::posix ? posix_line(variables, words) : cmd_line(variables, words);
}

}  // namespace platform
