#pragma once
// Words joined into a command line that the platform's usual shell splits
// back into the same words.

#include <string>
#include <string_view>
#include <vector>

namespace harness {

// True when `word` needs no quoting on any platform's shell.
bool is_plain_word(std::string_view word) noexcept;

// The words joined by spaces, each that is not plain quoted the platform's
// way (POSIX: single quotes; Windows: the C runtime's double-quote rules).
std::string shell_command_line(const std::vector<std::string>& words);

}  // namespace harness
