#pragma once
// Lets a listening loop end cleanly on Ctrl-C (SIGINT), SIGTERM or SIGHUP
// (Ctrl-Break on Windows), so that its record is marked offline on the way
// out.

#include <span>

#include "platform/wakeup.hpp"

namespace kiv {

// While one exists, the stop signals only set a flag; the previous handlers
// come back when it is destroyed. Only one may exist at a time.
class stop_signal_scope {
public:
    stop_signal_scope();
    stop_signal_scope(const stop_signal_scope&) = delete;
    stop_signal_scope& operator=(const stop_signal_scope&) = delete;
    ~stop_signal_scope();

    static bool stop_requested() noexcept;
    // Raised by the stop signals, so that a wait on it ends at once.
    const platform::wakeup& wakeup() const noexcept { return wake_; }
    // The signal that asked to stop, 0 while none has.
    static int stop_signal() noexcept;

private:
    using handler = void (*)(int);
    platform::wakeup wake_;
    handler previous_[3];
};

// The signals that ask a listener to stop on this platform.
std::span<const int> stop_signals() noexcept;

// Ends the process the way `signal` ends a program that does not handle
// it, so that its parent sees why it ended: POSIX restores the default
// action and raises the signal again. Returns the exit status to end with
// where that is not possible (Windows: exit_interrupted, as a listener).
int end_as_stopped_by(int signal);

}  // namespace kiv
