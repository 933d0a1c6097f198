#pragma once
// Quoting one word of a command line the way the platform's shell reads it
// back: POSIX single quotes, or the Windows C runtime's double-quote rules.

#include <string>

namespace harness {

std::string quote_shell_word(const std::string& word);

}  // namespace harness
