#pragma once
// Paths longer than Win32's classic limit of 260 characters.

#include <filesystem>

namespace platform {

// On Windows, the absolute form of `path` with the "\\?\" prefix ("\\?\UNC\"
// for a share): Win32 file functions then take it up to 32767 characters
// instead of 260, and take it as it stands (no "." or ".." steps, no '/').
// A path already in that form, or a device path, comes back unchanged, and
// so does one that cannot be made absolute. Everything a tool derives from
// such a root by appending names carries the prefix along. On POSIX, which
// has no such limit, the path comes back unchanged.
std::filesystem::path extended_length_path(const std::filesystem::path& path);

// A directory that a tool derives all its paths from, in the form that
// lets them be used: on Windows the extended form when the root is long
// enough that paths under it would pass 260 characters, else the root as
// it stands (see long_path.windows.cpp for why not always). On POSIX the
// path unchanged.
std::filesystem::path long_path_root(const std::filesystem::path& path);

}  // namespace platform
