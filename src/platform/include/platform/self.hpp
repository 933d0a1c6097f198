#pragma once
// Facts about the running process and other processes.

#include <cstdint>
#include <filesystem>

namespace platform {

// Absolute path of the running executable. Throws std::system_error.
std::filesystem::path current_executable_path();

std::uint32_t current_process_id() noexcept;

// True when a process with this id exists (POSIX: also when it belongs to
// another user and cannot be signalled).
bool process_is_alive(std::uint32_t pid) noexcept;

}  // namespace platform
