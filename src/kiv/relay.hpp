#pragma once
// The chain root's side of a handoff: the root keeps its place (its record,
// its parent's view of the process) and lets the installed target listen
// on the same stdio.

#include <filesystem>
#include <optional>

#include "commands.hpp"

namespace kiv {

struct relay_end {
    int code = 0;
    // The stop signal that ended the relay, 0 when the target ended by
    // itself. The stop was passed on and the target has ended.
    int stopped_by = 0;
};

// Runs the target as a handoff child until it ends with a status other
// than HANDOFF_DEFER_EXIT_CODE, and returns that status. A child that
// bubbles found a newer target: after one pulse interval (so a target that
// always bubbles cannot spin) the target is looked up again and started. A
// stop signal is passed on to the running target, which is waited for.
// The caller has the stop signals in hand (a stop_signal_scope).
// Returns none when no target is left or it cannot be started; the caller
// then listens itself.
std::optional<relay_end> relay_to_target(const run_context& context, const command_line& command,
                                         std::filesystem::path target);

}  // namespace kiv
