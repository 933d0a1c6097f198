#include "platform/standard_streams.hpp"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

pid_t preparing_process = 0;

void set_action(void (*handler)(int)) noexcept {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

// Handled rather than ignored: a write to a closed pipe fails with EPIPE
// either way, but exec resets a handled signal to its default action and
// keeps an ignored one ignored, and the processes we start must die of
// SIGPIPE as any other. A fork of this process gets the default action
// too: at once (default_action_in_the_fork), or here if the signal comes
// first.
extern "C" void on_broken_pipe(int) {
    if (::getpid() == preparing_process) return;
    const int saved_errno = errno;
    set_action(SIG_DFL);
    ::raise(SIGPIPE);
    errno = saved_errno;
}

// Runs in the child of fork: only async-signal-safe calls.
extern "C" void default_action_in_the_fork() {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == on_broken_pipe) set_action(SIG_DFL);
}

}  // namespace

// POSIX streams never translate line ends.
void use_binary_standard_streams() noexcept {}

void prepare_standard_streams() noexcept {
    struct sigaction current {};
    // Ignored at start (nohup and the like): stays so, as our parent meant.
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
        preparing_process = ::getpid();
        ::pthread_atfork(nullptr, nullptr, default_action_in_the_fork);
        set_action(on_broken_pipe);
    }
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        // open returns the lowest free number, which is this one unless
        // another thread took it first. Close-on-exec until it proves to
        // be the standard stream, which programs we start inherit as ours:
        // a filler that lands above 2 is never inherited, even while it
        // is being closed again.
        const int filler = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (filler == fd) {
            ::fcntl(filler, F_SETFD, 0);
        } else if (filler >= 0) {
            ::close(filler);
        }
    }
}

}  // namespace platform
