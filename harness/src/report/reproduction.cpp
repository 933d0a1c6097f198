/*
 * Builds the command that runs one case again by collecting the words and variable assignments,
 * then leaves joining them for the shell to platform::shell_command_line.
 */
#include "report/reproduction.hpp"

#include <vector>

#include "platform/text.hpp"
#include "settings/config.hpp"

namespace harness {

std::string reproduction_line(const reproduction& what, platform::shell shell) {
    std::vector<std::string> words{platform::lossy_path_text(what.program), "--exact", what.case_name};
    std::vector<platform::shell_variable> assignments;
    if (what.process_per_case) assignments.push_back({std::string(variables::process_per_case), "1"});
    // Tests presence, not value, so a seed of 0 is still passed on.
    if (what.shuffle_seed) {
        // The seed is an unstable option: refused without the gate's option
        // and its variable.
        assignments.push_back({std::string(variables::unstable_override), "1"});
        for (const char* word : {"-Z", "unstable-options", "--shuffle-seed"}) words.emplace_back(word);
        words.push_back(std::to_string(*what.shuffle_seed));
    }
    return platform::shell_command_line(shell, assignments, words);
}

std::string reproduction_line(const reproduction_settings& run, const case_outcome& outcome) {
    // A round's own seed wins: with a run seed of 7 and a round seed of 9 the line says
    // --shuffle-seed 9.
    const auto seed = outcome.round_seed ? outcome.round_seed : run.shuffle_seed;
    return reproduction_line({run.program, std::string(outcome.descriptor->name), seed, run.process_per_case});
}

}  // namespace harness
