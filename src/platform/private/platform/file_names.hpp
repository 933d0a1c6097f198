#pragma once
// Changing the names files go by: renaming, with or without replacing what
// the new name holds, and removing a name.

#include <filesystem>
#include <system_error>

namespace platform {

// Renames `from` to `to` unless `to` exists (file_exists then): nothing is
// ever overwritten. Errors that say the source is gone compare equal to
// no_such_file_or_directory, a name too long to filename_too_long.
std::error_code rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames over an existing `to`.
std::error_code rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

std::error_code remove_file(const std::filesystem::path& path);

}  // namespace platform
