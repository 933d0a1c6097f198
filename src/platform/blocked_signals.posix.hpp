#pragma once
// POSIX: signals held off on the calling thread for a scope, so that a
// process forked meanwhile keeps them blocked (it inherits the mask of the
// thread that forks).

#include <span>

#include <pthread.h>
#include <signal.h>

namespace platform::detail {

class blocked_signals {
public:
    explicit blocked_signals(std::span<const int> signals) {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : signals) sigaddset(&set, signal);
        ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    blocked_signals(const blocked_signals&) = delete;
    blocked_signals& operator=(const blocked_signals&) = delete;
    ~blocked_signals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

}  // namespace platform::detail
