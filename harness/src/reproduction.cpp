#include "reproduction.hpp"

#include <vector>

#include "platform/text.hpp"
#include "shell_words.hpp"

namespace harness {

std::string reproduction_line(const reproduction& what) {
    std::vector<std::string> words{platform::lossy_path_text(what.program), "--exact", what.case_name};
    if (what.shuffle_seed) {
        words.emplace_back("--shuffle-seed");
        words.push_back(std::to_string(*what.shuffle_seed));
    }
    std::string line = shell_command_line(words);
    // An assignment before the command, which the quoting would spoil.
    if (what.process_per_case) line = "HARNESS_PROCESS_PER_CASE=1 " + line;
    return line;
}

}  // namespace harness
