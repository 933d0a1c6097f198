/*
 * Runs the handoff target as a child process and starts it again for as long as it exits with
 * HANDOFF_DEFER_EXIT_CODE. A returned relay_end finishes the run, while an empty result tells the
 * caller to listen in this process. Stop requests are read from stop_signal_scope, both while the
 * child runs and during the pause between rounds.
 */
#include "relay.hpp"

#include <iostream>
#include <thread>

#include "exit_codes.hpp"
#include "handoff_target.hpp"
#include "platform/relayed_child.hpp"
#include "platform/text.hpp"
#include "stop_signal.hpp"
#include "trampoline.hpp"

namespace kiv {
namespace {

// How often the root looks up from waiting to see whether it was asked to
// stop.
constexpr std::chrono::milliseconds stop_check_interval{50};

// Runs the target to its end; a stop request meanwhile is passed on once.
std::optional<std::int32_t> run_until_ended(const platform::process_command& command, int& stopped_by) {
    // After a stop is passed on, the loop keeps waiting for the child's own end. stopped_by is
    // both the result and the mark that the stop was already passed. An empty return means the
    // child ended without an exit status, not that it still runs.
    platform::relayed_child child(command);
    while (true) {
        if (const auto wait = child.wait_for(stop_check_interval); wait.ended) return wait.exit_code;
        if (stopped_by == 0 && stop_signal_scope::stop_requested()) {
            stopped_by = stop_signal_scope::stop_signal();
            child.pass_stop(stopped_by);
        }
    }
}

// Sleeps for `pause` unless a stop request comes first.
void pause_unless_stopped(std::chrono::milliseconds pause) {
    const auto deadline = std::chrono::steady_clock::now() + pause;
    while (!stop_signal_scope::stop_requested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return;
        // The last sleep is cut to what remains: a pause of 120 ms sleeps about 50, 50 and 20 ms,
        // looking for a stop request before each.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(stop_check_interval, deadline - now));
    }
}

}  // namespace

std::optional<relay_end> relay_to_target(const run_context& context, const command_line& command,
                                         std::filesystem::path target) {
    while (true) {
        std::cerr << "HANDOFF:" << command.id << " target=" << platform::lossy_path_text(target) << std::endl;

        int stopped_by = 0;
        std::optional<std::int32_t> code;
        try {
            code = run_until_ended(handoff_child_command(target, context.arguments), stopped_by);
        } catch (const std::system_error& error) {
            std::cerr << "kiv: cannot start the handoff target: " << error.what() << "; listening here instead"
                      << std::endl;
            return std::nullopt;
        }
        // Comes before the checks of the code, so a child that answers a stop with the defer
        // status is not started again. A child without a status counts as interrupted.
        if (stopped_by != 0) return relay_end{code.value_or(exit_interrupted), stopped_by};
        if (!code) {
            std::cerr << "kiv: the handoff target ended without an exit status" << std::endl;
            return relay_end{exit_failure};
        }
        if (*code != HANDOFF_DEFER_EXIT_CODE) return relay_end{*code};

        // The pause keeps a target that defers at once from being restarted in a tight loop.
        pause_unless_stopped(command.pulse_interval);
        if (stop_signal_scope::stop_requested()) return relay_end{exit_interrupted, stop_signal_scope::stop_signal()};
        // Looked up anew each round, since the target may have moved or vanished during the pause.
        auto next = find_handoff_target(context.environment);
        if (!next) {
            std::cerr << "kiv: the handoff target is gone; listening here instead" << std::endl;
            return std::nullopt;
        }
        target = std::move(*next);
    }
}

}  // namespace kiv
