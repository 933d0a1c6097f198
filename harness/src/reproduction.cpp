/*
 * Builds the command line that runs one case again: the program, `--exact` and the case's name,
 * then the shuffle seed if there is one, joined by spaces and quoted word by word where needed.
 */
#include "reproduction.hpp"

#include <string_view>
#include <vector>

#include "reproduction_quoting.hpp"

namespace harness {

namespace {

bool needs_quotes(std::string_view word) {
    constexpr std::string_view plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./:=@%+,-";
    // An empty word needs quotes too, or it would vanish when the shell splits the line.
    return word.empty() || word.find_first_not_of(plain) != std::string_view::npos;
}

}  // namespace

std::string reproduction_line(const reproduction& what) {
    std::vector<std::string> words{what.program.string(), "--exact", what.case_name};
    if (what.shuffle_seed) {
        words.emplace_back("--shuffle-seed");
        words.push_back(std::to_string(*what.shuffle_seed));
    }
    std::string line = what.process_per_case ? "HARNESS_PROCESS_PER_CASE=1" : "";
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        line += needs_quotes(word) ? quote_shell_word(word) : word;
    }
    return line;
}

}  // namespace harness
