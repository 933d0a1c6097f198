#pragma once
// Waiting until what was written is on the disk, so that a crash of the
// machine cannot take it: a durable write is written, synced, renamed, and
// its directory synced, in that order. Kept in files of their own, apart
// from the files they sync: a program can then be linked with other
// definitions of these two (the send benchmark's floor, a kiv that syncs
// nothing) without building anything else twice.

#include <filesystem>
#include <system_error>

#include "platform/owned_file.hpp"

namespace platform {

// Waits until the file's content is on the disk (fsync; FlushFileBuffers).
std::error_code sync_file(const owned_file& file);

// Makes the directory's entries (renames, removals) durable: fsync of the
// directory on POSIX; nothing on Windows, where renames are written
// through (MOVEFILE_WRITE_THROUGH) already.
std::error_code sync_directory(const std::filesystem::path& directory);

}  // namespace platform
