#pragma once
// Whether two paths name the same file.

#include <filesystem>

namespace handoff {

// True when the paths are equal as written (path_equality.hpp), or when both
// resolve through the file system to equal canonical forms. False when
// either cannot be resolved. Never fails; leaves nothing open.
bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b) noexcept;

}  // namespace handoff
