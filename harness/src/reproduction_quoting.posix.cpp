#include "reproduction_quoting.hpp"

namespace harness {

std::string quote_shell_word(const std::string& word) {
    // Inside single quotes nothing is special but the quote itself, which
    // is closed, escaped and opened again.
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace harness
