#include "reproduction_quoting.hpp"

#include <vector>

#include "platform/process.hpp"

namespace harness {

std::string quote_shell_word(const std::string& word) {
    // The command line of a program and this one word, less the program: the
    // word is quoted as the C runtime splits it. A placeholder program name
    // needs no quotes of its own.
    const std::string line = platform::quote_windows_command_line({"x", word});
    return line.substr(2);
}

}  // namespace harness
