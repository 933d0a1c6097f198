#pragma once
// POSIX: stopping the processes a run left, for an interrupt's cleanup.

namespace platform::detail {

// Kills every running child of this process, and each child that killing
// one leaves to it, until none runs (bounded by a few seconds), without
// reaping any: the threads that started them may still wait for them. For
// an interrupt's cleanup, once the run groups are killed.
void kill_every_child() noexcept;

}  // namespace platform::detail
