#pragma once
// The installed copy of kiv that a run hands over to, if any.

#include <filesystem>
#include <optional>

#include "tool_environment.hpp"

namespace kiv {

// The installPath of zet@hadrel in the host's plugin manifest joined with
// this executable's own file name, when that file exists and is not the
// running executable. A missing or malformed manifest, a missing entry, a
// relative or empty install path or a missing executable all mean none,
// silently: most machines have no plugin installation at all.
std::optional<std::filesystem::path> find_handoff_target(const std::filesystem::path& home,
                                                         const std::filesystem::path& self);

// The same for this run: none when the home or our own path is unknown.
std::optional<std::filesystem::path> find_handoff_target(const tool_environment& environment);

}  // namespace kiv
