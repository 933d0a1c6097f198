#pragma once
// Whole-file reads and atomic whole-file writes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kiv {

// Settings, manifests and records are a few kilobytes; anything far larger
// is not one of them, and reading it whole would only cost memory.
inline constexpr std::uintmax_t settings_file_limit = 4u << 20;
// Messages are whatever senders sent, bounded only so that a stray huge
// file cannot exhaust memory.
inline constexpr std::uintmax_t message_file_limit = 256u << 20;

// The bytes of a regular file of at most `limit` bytes, or none when it
// cannot be read, is larger, or is anything but a regular file (a
// directory, a FIFO that would block the open, a device).
std::optional<std::string> read_file(const std::filesystem::path& path, std::uintmax_t limit = settings_file_limit);

// `dir/.NAME.PID.SUFFIX`: a name that inbox listings skip (leading dot)
// and that no other process uses (the pid), for a file in the making or in
// the reading.
std::filesystem::path hidden_sibling(const std::filesystem::path& path, std::uint32_t pid, std::string_view suffix);

// Writes the bytes under a temporary name in the same directory, then
// renames it over `path`, so readers see the old file or the whole new one,
// never a partial write.
std::error_code write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kiv
