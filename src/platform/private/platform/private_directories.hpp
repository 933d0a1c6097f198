#pragma once
// Directories only their owner can enter.

#include <filesystem>
#include <system_error>

namespace platform {

// Creates the directory and its missing parents, private to their owner
// (0700 whatever the umask); an existing one made by an older, laxer
// program is tightened when it is ours. On Windows the user profile's
// inherited access list already keeps them private.
std::error_code create_private_directories(const std::filesystem::path& directory);
void make_private(const std::filesystem::path& directory) noexcept;

}  // namespace platform
