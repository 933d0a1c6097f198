/*
 * Forwards a run to another copy of the program, marked through its environment, and gives the run
 * back to the caller when that fails.
 */
#include "trampoline.hpp"

#include <iostream>

#include "forward.hpp"
#include "platform/text.hpp"

namespace kiv {

platform::process_command handoff_child_command(const std::filesystem::path& target,
                                                const std::vector<std::string>& arguments) {
    platform::process_command command;
    command.program = target;
    command.arguments = arguments;
    // flag_variable accepts exactly "1", so any other value would leave the child unmarked.
    command.environment_overrides = {{"ZET_TRAMPOLINE_GUARD", "1"}, {"KIV_HANDOFF_CHILD", "1"}};
    return command;
}

std::optional<int> trampoline(const std::filesystem::path& target, const std::vector<std::string>& arguments) {
    std::cerr << "HANDOFF: trampoline -> " << platform::lossy_path_text(target) << std::endl;
    const forward_outcome outcome = forward_run(handoff_child_command(target, arguments));
    // Tests for a status being present, so a child's 0 also ends the run here.
    if (outcome.exit_code) return outcome.exit_code;
    std::cerr << outcome.failure << "\nkiv: running here instead" << std::endl;
    return std::nullopt;
}

}  // namespace kiv
