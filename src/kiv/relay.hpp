#pragma once
// The chain root's side of a handoff: the root keeps its place (its record,
// its parent's view of the process) and lets the installed target listen
// on the same stdio.

#include <filesystem>
#include <optional>

#include "commands.hpp"

namespace kiv {

// Runs the target as a handoff child until it ends with a status other
// than exit_deferred_to_chain_root, and returns that status. A child that
// bubbles found a newer target: after one pulse interval (so a target that
// always bubbles cannot spin) the target is looked up again and started.
// Returns none when no target is left or it cannot be started; the caller
// then listens itself.
std::optional<int> relay_to_target(const run_context& context, const command_line& command,
                                   std::filesystem::path target);

}  // namespace kiv
