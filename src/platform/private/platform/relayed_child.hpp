#pragma once
// A child process that runs on our own standard streams while we stay
// responsive: the caller waits in slices and can pass a stop request on.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/process.hpp"

namespace platform {

struct child_wait {
    bool ended = false;
    // Once ended: none when the platform reports no exit code (POSIX: ended
    // by a signal).
    std::optional<std::int32_t> exit_code;
};

class relayed_child {
public:
    // Starts the command with our stdin/stdout/stderr. Throws
    // std::system_error when it cannot be started (on Windows the failure
    // may instead come from the first wait_for).
    explicit relayed_child(const process_command& command);
    relayed_child(const relayed_child&) = delete;
    relayed_child& operator=(const relayed_child&) = delete;
    // Waits for a child that still runs: it is never left behind orphaned.
    ~relayed_child();

    // Whether the child ended within `timeout`, and how. Throws
    // std::system_error when it cannot be waited for.
    child_wait wait_for(std::chrono::milliseconds timeout);

    // Passes the stop signal (SIGINT, SIGTERM) on to the child. Windows:
    // nothing is sent, since the console delivers Ctrl-C and Ctrl-Break to
    // every process attached to it, the child included.
    void pass_stop(int signal) noexcept;

private:
    struct state;
    std::unique_ptr<state> state_;
};

}  // namespace platform
