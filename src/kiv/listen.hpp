#pragma once
// Listening for one listener id in this process.

#include <chrono>
#include <filesystem>

#include "command_line.hpp"
#include "platform/wakeup.hpp"

namespace kiv {

class listener_registration;

// Runs listen cycles on the inbox of `listener_dir` until --once is done
// or `stop` is raised. A cycle ends when messages not yet reported in this
// run are pending (reported on stdout, left in the inbox) or when the
// pulse interval passes without any ("PULSE_TRIGGER" on stdout). With a
// registration, a listener directory removed meanwhile is registered anew,
// or the listener ends with an error when another took the id. A watched
// inbox is scanned again every `watched_rescan` besides, in case a
// notification was lost.
int listen_here(const command_line& command, const std::filesystem::path& listener_dir, const platform::wakeup& stop,
                listener_registration* registration, std::chrono::milliseconds watched_rescan);

}  // namespace kiv
