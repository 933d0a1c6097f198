/*
 * Accepts a word as plain when it is made of ASCII letters, digits and a short list of
 * punctuation.
 */
#include "shell_words.hpp"

namespace harness {

bool is_plain_word(std::string_view word) noexcept {
    // Left unquoted, an empty word would vanish from the command line.
    if (word.empty()) return false;
    for (const char c : word) {
        const bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter_or_digit && std::string_view("_./:=@%+,-").find(c) == std::string_view::npos) return false;
    }
    return true;
}

}  // namespace harness
