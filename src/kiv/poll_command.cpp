#include <iostream>

#include "commands.hpp"
#include "exit_codes.hpp"
#include "listen.hpp"
#include "listener_record.hpp"
#include "listener_registration.hpp"
#include "platform/owned_file.hpp"
#include "platform/private_directories.hpp"
#include "platform/text.hpp"
#include "relay.hpp"
#include "stop_signal.hpp"

namespace kiv {
namespace {

// Relays to the target as the chain root, or listens here when there is
// none or it cannot be started.
relay_end serve(const run_context& context, const command_line& command, const std::filesystem::path& listener_dir,
                const stop_signal_scope& stop_signal, listener_registration* registration) {
    if (context.target) {
        if (const auto end = relay_to_target(context, command, *context.target)) return *end;
    }
    return {listen_here(command, listener_dir, stop_signal.wakeup(), registration, context.environment.watched_rescan)};
}

// With a target still present, a run that is not the chain root steps
// aside at once, before any check or wait: its parent decides. The exit
// status when it does.
std::optional<int> step_aside(const run_context& context, const command_line& command) {
    if (context.target && context.environment.under_wrapper) {
        std::cerr << "HANDOFF_DEFER:" << command.id << std::endl;
        return exit_deferred_to_wrapper;
    }
    if (context.target && context.environment.handoff_child) {
        std::cerr << "HANDOFF_BUBBLE:" << command.id << std::endl;
        return HANDOFF_DEFER_EXIT_CODE;
    }
    return std::nullopt;
}

// Takes the id for this process, with `registration` set, unless another
// listener holds it: then the exit status, after saying so. A handoff
// child works for the process that started it, which usually holds the
// record: it neither refuses to run nor takes the record over.
std::optional<int> claim_id(const run_context& context, const command_line& command,
                            const std::filesystem::path& listener_dir,
                            std::optional<listener_registration>& registration) {
    if (const auto error = platform::create_private_directories(listener_dir)) {
        return report_failure("cannot create '" + platform::lossy_path_text(listener_dir) + "': " + error.message());
    }
    // Held from the check to the written record: of listeners starting
    // together, exactly one finds the record free.
    const platform::owned_file lock = platform::wait_for_lock(record_lock_path(listener_dir));
    const auto other = other_live_listener(listener_dir);
    if (other && !context.environment.handoff_child) {
        std::cerr << "DUPLICATE: " << command.id << " is already listening (pid " << *other << ")" << std::endl;
        return exit_failure;
    }
    if (!other) registration.emplace(listener_dir, command.id);
    return std::nullopt;
}

}  // namespace

int run_poll(const run_context& context, const command_line& command) {
    const auto zet_home = state_directory(context);
    if (!zet_home) return exit_failure;
    if (const auto code = step_aside(context, command)) return *code;
    const std::filesystem::path listener_dir = listener_path(*zet_home, command.id);

    relay_end end;
    {
        // In place before the record is written: a stop at any moment from
        // here on still marks the record offline.
        const stop_signal_scope stop_signal;
        std::optional<listener_registration> registration;
        if (const auto code = claim_id(context, command, listener_dir, registration)) return *code;
        if (stop_signal_scope::stop_requested()) {
            end = {exit_interrupted};
        } else {
            end = serve(context, command, listener_dir, stop_signal, registration ? &*registration : nullptr);
        }
    }
    // The record is marked offline by now; a stopped chain root ends as the
    // signal would have ended it.
    if (end.stopped_by != 0) return end_as_stopped_by(end.stopped_by);
    return end.code;
}

}  // namespace kiv
