#pragma once
// Listing and removing directories at any path length.
//
// On Windows the standard library lists a directory through the C
// runtime, which turns the path into a full path in a buffer of 260
// characters and, when it does not fit, lists some other directory; these
// use the Win32 functions directly and take the "\\?\" form (long_path.hpp).

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {

struct listed_entry {
    std::filesystem::path path;  // the directory joined with the entry's name
    std::filesystem::file_type type = std::filesystem::file_type::unknown;  // regular, directory, symlink or other
    std::uintmax_t size = 0;                                                // of a regular file
};

// The entries of `directory` except "." and "..", in no particular order.
// On failure sets `error` and returns none; a missing directory (or a
// missing directory above it) is std::errc::no_such_file_or_directory, so
// that callers can tell "nothing there" from "cannot look".
std::vector<listed_entry> list_directory(const std::filesystem::path& directory, std::error_code& error);

// Removes a file or a directory with everything under it; errors are
// ignored, and what could not be removed stays.
void remove_directory_tree(const std::filesystem::path& path) noexcept;

}  // namespace platform
