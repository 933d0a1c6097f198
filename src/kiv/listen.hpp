#pragma once
// Listening for one listener id in this process.

#include <filesystem>

#include "command_line.hpp"

namespace kiv {

// Runs listen cycles on the inbox of `listener_dir` until --once is done
// or a stop signal arrives. A cycle ends when messages not yet reported in
// this run are pending (reported on stdout, left in the inbox) or when the
// pulse interval passes without any ("PULSE_TRIGGER" on stdout).
int listen_here(const command_line& command, const std::filesystem::path& listener_dir);

}  // namespace kiv
