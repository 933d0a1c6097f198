#include "relay.hpp"

#include <iostream>
#include <thread>

#include "exit_codes.hpp"
#include "handoff_target.hpp"
#include "platform/process.hpp"
#include "platform/text.hpp"

namespace kiv {

std::optional<int> relay_to_target(const run_context& context, const command_line& command,
                                   std::filesystem::path target) {
    while (true) {
        std::cerr << "HANDOFF:" << command.id << " target=" << platform::lossy_path_text(target) << std::endl;

        platform::process_command child;
        child.program = target;
        child.arguments = context.arguments;
        child.environment_overrides = {{"KIV_HANDOFF_CHILD", "1"}, {"ZET_TRAMPOLINE_GUARD", "1"}};

        std::optional<std::int32_t> code;
        try {
            code = platform::run_inheriting(child);
        } catch (const std::system_error& error) {
            std::cerr << "kiv: cannot start the handoff target: " << error.what() << "; listening here instead"
                      << std::endl;
            return std::nullopt;
        }
        if (!code) {
            std::cerr << "kiv: the handoff target ended without an exit status" << std::endl;
            return exit_failure;
        }
        if (*code != exit_deferred_to_chain_root) return *code;

        std::this_thread::sleep_for(command.pulse_interval);
        auto next = find_handoff_target(context.environment);
        if (!next) {
            std::cerr << "kiv: the handoff target is gone; listening here instead" << std::endl;
            return std::nullopt;
        }
        target = std::move(*next);
    }
}

}  // namespace kiv
