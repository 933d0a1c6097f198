#include "report/reproduction.hpp"

#include <vector>

#include "settings/config.hpp"
#include "platform/text.hpp"
#include "shell_words.hpp"

namespace harness {

std::string reproduction_line(const reproduction& what) {
    std::vector<std::string> words{platform::lossy_path_text(what.program), "--exact", what.case_name};
    if (what.shuffle_seed) {
        // The seed is an unstable option: refused without the gate's option
        // and its variable.
        for (const char* word : {"-Z", "unstable-options", "--shuffle-seed"}) words.emplace_back(word);
        words.push_back(std::to_string(*what.shuffle_seed));
    }
    std::string line = shell_command_line(words);
    // Assignments before the command, which the quoting would spoil.
    if (what.shuffle_seed) line = std::string(variables::unstable_override) + "=1 " + line;
    if (what.process_per_case) line = std::string(variables::process_per_case) + "=1 " + line;
    return line;
}

}  // namespace harness
