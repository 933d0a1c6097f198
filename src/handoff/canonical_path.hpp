#pragma once
// Internal to the handoff library: the file system's own name for a path.

#include <filesystem>
#include <optional>

namespace handoff {

// The absolute path of the existing object that `path` names, with every
// relative part and link resolved, in the form the operating system reports
// it (on Windows a verbatim \\?\ path). None when it cannot be resolved.
std::optional<std::filesystem::path::string_type> canonical_path(const std::filesystem::path& path) noexcept;

}  // namespace handoff
