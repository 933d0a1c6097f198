#pragma once
// The start-up handoff: a run that finds a newer installed copy of kiv
// forwards itself there before doing anything else, so the installed copy
// handles even commands and options this one does not know.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace kiv {

// The run of `target` with these arguments as a handoff child with the
// trampoline guard set, so that it can neither forward nor relay again.
platform::process_command handoff_child_command(const std::filesystem::path& target,
                                                const std::vector<std::string>& arguments);

// Announces the forward on stderr and hands the run, with the same
// arguments, to `target` as a handoff child with the trampoline guard set,
// so the target cannot forward again. Returns the status to exit with once
// the forwarded run has ended (Windows; on POSIX a successful forward never
// returns), or none when forwarding failed and the run should go on here.
std::optional<int> trampoline(const std::filesystem::path& target, const std::vector<std::string>& arguments);

}  // namespace kiv
