#include "platform/standard_streams.hpp"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

pid_t preparing_process = 0;

// Handled rather than ignored: a write to a closed pipe fails with EPIPE
// either way, but exec resets a handled signal to its default action and
// keeps an ignored one ignored, and the processes we start must die of
// SIGPIPE as any other. A fork that has not exec'd yet gets that default
// action here.
extern "C" void on_broken_pipe(int signal) {
    if (::getpid() == preparing_process) return;
    const int saved_errno = errno;
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    ::sigaction(signal, &by_default, nullptr);
    ::raise(signal);
    errno = saved_errno;
}

}  // namespace

// POSIX streams never translate line ends.
void use_binary_standard_streams() noexcept {}

void prepare_standard_streams() noexcept {
    struct sigaction current {};
    // Ignored at start (nohup and the like): stays so, as our parent meant.
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
        preparing_process = ::getpid();
        struct sigaction handled {};
        handled.sa_handler = on_broken_pipe;
        sigemptyset(&handled.sa_mask);
        handled.sa_flags = SA_RESTART;
        ::sigaction(SIGPIPE, &handled, nullptr);
    }
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        // open returns the lowest free number, which is this one.
        const int filler = ::open("/dev/null", O_RDONLY);
        if (filler >= 0 && filler != fd) ::close(filler);
    }
}

}  // namespace platform
