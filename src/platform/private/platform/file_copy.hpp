#pragma once
// Copying a file that is about to be started as a program.

#include <filesystem>

namespace platform {

// Copies the bytes and permissions of `from` to `to`, replacing a file
// there; when it returns, the copy can be started at once. Threads that
// start children meanwhile must not pass them a handle of the copy: on
// POSIX a child that inherited it open for writing would make starting the
// copy fail with ETXTBSY (std::filesystem::copy_file in libstdc++ opens its
// target without close-on-exec). Throws std::system_error naming the file.
void copy_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform
