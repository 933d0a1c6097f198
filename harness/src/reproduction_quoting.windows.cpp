#include "reproduction_quoting.hpp"

#include <vector>

#include "platform/process.hpp"

namespace harness {

std::string quote_shell_word(const std::string& word) {
    // The command line of a program and this one word, less the program
    // and the space after it: the word is quoted as the C runtime splits
    // it. The program name may come quoted, so its length is measured.
    const std::string program_only = platform::quote_windows_command_line({"x"});
    const std::string line = platform::quote_windows_command_line({"x", word});
    return line.substr(program_only.size() + 1);
}

}  // namespace harness
