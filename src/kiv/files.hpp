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

enum class durability {
    // On the disk when the call returns: a message `send` reported as sent
    // survives a crash of the machine.
    synced,
    // Whole or absent, but may be lost in a crash: for files whose loss
    // only reads as "offline".
    unsynced,
};

// Writes the bytes under a temporary name in the same directory (private
// to the user, locked while being written, so that a writer killed
// meanwhile leaves a file anyone can tell abandoned), then renames it to
// `path`: readers see the old file or the whole new one, never a partial
// write. With `replace` false an existing `path` is never overwritten.
std::error_code write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                      durability durable = durability::unsynced, bool replace = true);

// Removes `path` when it is a file that no process holds locked: a
// temporary or claim whose writer or reader has ended. True when removed.
bool remove_if_abandoned(const std::filesystem::path& path);

}  // namespace kiv
