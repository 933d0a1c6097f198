#include <iostream>

#include "commands.hpp"
#include "exit_codes.hpp"
#include "listen.hpp"
#include "listener_record.hpp"
#include "listener_registration.hpp"
#include "platform/self.hpp"
#include "relay.hpp"

namespace kiv {

int run_poll(const run_context& context, const command_line& command) {
    const auto zet_home = state_directory(context);
    if (!zet_home) return exit_failure;
    const tool_environment& environment = context.environment;
    const std::filesystem::path listener_dir = listener_path(*zet_home, command.id);

    // With a target still present, a run that is not the chain root steps
    // aside at once, before any check or wait: its parent decides.
    if (context.target && environment.under_wrapper) {
        std::cerr << "HANDOFF_DEFER:" << command.id << std::endl;
        return exit_deferred_to_wrapper;
    }
    if (context.target && environment.handoff_child) {
        std::cerr << "HANDOFF_BUBBLE:" << command.id << std::endl;
        return exit_deferred_to_chain_root;
    }

    const auto existing = read_listener_record(listener_dir);
    const bool held_by_live_listener = existing && record_is_live(*existing) &&
                                       existing->pid != static_cast<std::int64_t>(platform::current_process_id());
    // A handoff child works for the process that started it, which usually
    // holds the record: it neither refuses to run nor takes the record over.
    if (held_by_live_listener && !environment.handoff_child) {
        std::cerr << "DUPLICATE: " << command.id << " is already listening (pid " << existing->pid << ")" << std::endl;
        return exit_failure;
    }

    std::optional<listener_registration> registration;
    if (!held_by_live_listener) registration.emplace(listener_dir, command.id);

    if (context.target) {
        if (const auto code = relay_to_target(context, command, *context.target)) return *code;
    }
    return listen_here(command, listener_dir);
}

}  // namespace kiv
