#pragma once
// A flag that ends a wait at once when raised, even from a signal handler.

#include <cstdint>

namespace platform {

class wakeup {
public:
    // Throws std::system_error.
    wakeup();
    wakeup(const wakeup&) = delete;
    wakeup& operator=(const wakeup&) = delete;
    ~wakeup();

    // Stays raised. Safe in a POSIX signal handler (one write to a pipe)
    // and on Windows' console-control thread (SetEvent).
    void raise() const noexcept;

    // What a wait watches: the pipe's read end on POSIX, the event's HANDLE
    // on Windows.
    std::intptr_t native() const noexcept { return read_; }

private:
    std::intptr_t read_;
    std::intptr_t write_;
};

}  // namespace platform
