#include "trampoline.hpp"

#include <iostream>

#include "forward.hpp"
#include "platform/text.hpp"

namespace kiv {

std::optional<int> trampoline(const std::filesystem::path& target, const std::vector<std::string>& arguments) {
    std::cerr << "HANDOFF: trampoline -> " << platform::lossy_path_text(target) << std::endl;

    platform::process_command command;
    command.program = target;
    command.arguments = arguments;
    command.environment_overrides = {{"ZET_TRAMPOLINE_GUARD", "1"}, {"KIV_HANDOFF_CHILD", "1"}};

    const forward_outcome outcome = forward_run(command);
    if (outcome.exit_code) return outcome.exit_code;
    std::cerr << outcome.failure << "\nkiv: running here instead" << std::endl;
    return std::nullopt;
}

}  // namespace kiv
