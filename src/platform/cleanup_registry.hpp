#pragma once
// What an interrupted run must clean up: the temporary directories alive
// at that moment. Starting a child and creating a directory both happen
// inside the registry's gate, so that once the cleanup has closed it
// nothing new can appear behind its back.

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
void forget_directory(const std::filesystem::path& path) noexcept;

// Makes exit() wait for a cleanup that has begun: otherwise the main
// thread, seeing its cases fail as their children die, could end the
// process with its own status halfway through the cleanup.
void hold_exit_during_cleanup();

// Closes the gate for good (waiting for starts under way), calls
// stop_children, then removes every tracked directory. Only the first
// call does anything.
void close_and_clean(const std::function<void()>& stop_children) noexcept;

}  // namespace platform::detail
