#pragma once
// What an interrupted or ending run must clean up: the temporary
// directories alive at that moment. Starting a child and creating a
// directory both happen inside the registry's gate, so that once the
// cleanup has closed it nothing new can appear behind its back.

#include <filesystem>
#include <functional>
#include <shared_mutex>
#include <system_error>

namespace platform::detail {

// Thrown by run_while_open once the cleanup has begun.
std::system_error interrupted_error();

// The gate: many starts at a time, or the cleanup alone.
std::shared_mutex& registry_gate();
bool registry_closed() noexcept;  // call with the gate held

template <class Start>
auto run_while_open(Start start) {
    std::shared_lock lock(registry_gate());
    if (registry_closed()) throw interrupted_error();
    return start();
}

// Call inside run_while_open, so the directory is recorded before the
// cleanup can look.
void track_directory(const std::filesystem::path& path);

// One directory, one remover: the owner releasing its directory and the
// cleanup may reach it at the same moment, and two removals of one tree
// each find entries vanishing under them.
enum class claim { ours, taken, untracked };
// Claims a tracked directory for removal by the caller.
claim claim_directory(const std::filesystem::path& path) noexcept;
// The claimed directory is gone (or given up): forget it.
void forget_directory(const std::filesystem::path& path) noexcept;

// Makes exit() wait, once an interrupt has begun, for the interrupt to end
// the process by its signal: otherwise the main thread, seeing its cases
// fail as their children die, could end the process with its own status
// halfway through the cleanup.
void hold_exit_during_cleanup();
// Once an interrupt has begun, never returns: the interrupt ends the
// process. Returns at once otherwise.
void wait_for_an_interrupt_to_end_the_process() noexcept;
// Called by the interrupt before its cleanup.
void mark_interrupted() noexcept;
bool interrupted() noexcept;

// Called at the start of every cleanup, before any child is stopped, and
// at its end (see on_interrupt_report).
void set_cleanup_hooks(void (*prologue)(), void (*epilogue)()) noexcept;

// Closes the gate for good (waiting for starts under way), runs the
// prologue, calls stop_children, removes every tracked directory (waiting
// for one that its owner is removing), then runs the epilogue. The first
// call does the work; a later or concurrent call waits until that is done.
void close_and_clean(const std::function<void()>& stop_children) noexcept;

}  // namespace platform::detail
