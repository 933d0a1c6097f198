#pragma once
// Copying the tool for a case. Cases run in parallel and start tools at any
// moment; on POSIX a started tool inherits every descriptor that is not
// close-on-exec, and while it holds a copy open for writing, starting that
// copy fails with ETXTBSY. std::filesystem::copy_file (libstdc++) opens its
// target without close-on-exec, so the suite copies by itself.

#include <filesystem>

namespace suite {

// Copies the bytes and permissions of `from` to `to`, replacing a file
// there. Throws std::system_error.
void copy_executable(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace suite
