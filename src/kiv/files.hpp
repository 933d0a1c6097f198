#pragma once
// Whole-file reads and atomic whole-file writes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kiv {

// The file's bytes, or none when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Writes the bytes under a temporary name in the same directory, then
// renames it over `path`, so readers see the old file or the whole new one,
// never a partial write.
std::error_code write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kiv
