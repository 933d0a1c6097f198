#pragma once
// The installed copy of kiv that a run hands over to, if any.

#include <filesystem>
#include <optional>
#include <string_view>

#include "handoff/path_equality.hpp"

#include "tool_environment.hpp"

namespace kiv {

// The file name of kiv in a plugin installation: fixed by the installation,
// whatever name the running copy has.
std::string_view installed_executable_name(handoff::path_rules rules);

// The installPath of zet@hadrel in the host's plugin manifest joined with
// the installed executable's name, when that file exists and is not the
// running executable `self`. A missing or malformed manifest, a missing
// entry, a relative or empty install path, one with a NUL character or a
// missing executable all mean none, silently: most machines have no plugin
// installation at all.
std::optional<std::filesystem::path> find_handoff_target(const std::filesystem::path& home,
                                                         const std::filesystem::path& self);

// The same for this run: none when the home or our own path is unknown.
std::optional<std::filesystem::path> find_handoff_target(const tool_environment& environment);

}  // namespace kiv
