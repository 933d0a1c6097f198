#pragma once
// Facts about the running process and other processes.

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// Absolute path of the running executable. Throws std::system_error.
std::filesystem::path current_executable_path();

std::uint32_t current_process_id() noexcept;

// True when a process with this id exists (POSIX: also when it belongs to
// another user and cannot be signalled).
bool process_is_alive(std::uint32_t pid) noexcept;

// The machine's host name as UTF-8, or empty when the system gives none.
std::string host_name();

}  // namespace platform
