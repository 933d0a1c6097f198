#pragma once
// Exit statuses of kiv. Wrappers and chain roots act on 2 and 42, so no
// other outcome may use them.

namespace kiv {

inline constexpr int exit_success = 0;
// Errors, a duplicate listener, no current agent.
inline constexpr int exit_failure = 1;
// Under a wrapper, a poll that a newer installed copy should run instead.
inline constexpr int exit_deferred_to_wrapper = 2;
// A handoff child that found a newer target hands the poll back to its
// chain root, which starts the target afresh.
inline constexpr int exit_deferred_to_chain_root = 42;
// A listener stopped by SIGINT/SIGTERM (shell convention 128 + SIGINT).
inline constexpr int exit_interrupted = 130;

}  // namespace kiv
