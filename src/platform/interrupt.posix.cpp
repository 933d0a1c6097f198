#include "platform/interrupt.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "child_group.hpp"
#include "cleanup_registry.hpp"

namespace platform {

namespace {

// The process group every child joins; 0 until a guard holds one.
std::atomic<pid_t> guarded_group{0};

// The guard is a forked copy of this process that leads the children's
// process group and holds the read end of a pipe whose write end only we
// hold. However we end, even by SIGKILL, the kernel closes that end; the
// guard reads end-of-file and kills its whole group, itself included.
// It runs only async-signal-safe calls: a fork of a process with threads
// may not do more.
[[noreturn]] void run_guard(int pipe_read) {
    ::setpgid(0, 0);
    // Hold nothing of ours open (a terminal, the pipes a test driver reads
    // our output from): only the pipe, moved to descriptor 0.
    ::dup2(pipe_read, STDIN_FILENO);
    if (::syscall(SYS_close_range, 1U, ~0U, 0U) != 0) {
        for (int fd = 1; fd < 1024; ++fd) ::close(fd);
    }
    char byte = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR)) break;
    }
    ::kill(0, SIGKILL);
    ::_exit(0);
}

void start_guard() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;  // children then go unguarded
    const pid_t guard = ::fork();
    if (guard == 0) run_guard(fds[0]);
    ::close(fds[0]);
    if (guard < 0) {
        ::close(fds[1]);
        return;
    }
    // Also here, so the group exists before the first child asks for it,
    // whichever of the two processes runs first.
    ::setpgid(guard, guard);
    // fds[1] stays open, close-on-exec, until this process ends.
    guarded_group.store(guard);
}

// One thread takes the signals from sigwait, so nothing runs in a signal
// handler and the cleanup may take locks like any other code.
void wait_for_signals(sigset_t signals) {
    int signal = 0;
    while (::sigwait(&signals, &signal) != 0) {}
    // From here a second signal ends the process at once: this thread is
    // the only one that does not block them, and they act by default.
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    for (const int each : {SIGINT, SIGTERM, SIGHUP}) {
        if (sigismember(&signals, each)) ::sigaction(each, &by_default, nullptr);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);

    detail::close_and_clean([] {
        if (const pid_t group = guarded_group.load(); group > 0) ::kill(-group, SIGKILL);
    });
    ::raise(signal);
    ::_exit(128 + signal);  // not reached: the default action ends the process
}

bool ignored_from_the_start(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void end_cleanly_on_interrupt() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (!ignored_from_the_start(signal)) sigaddset(&signals, signal);
    }
    // Blocked before the guard is forked (it must not die of a Ctrl-C
    // meant for us) and before the signal thread starts.
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    detail::hold_exit_during_cleanup();
    start_guard();
    std::thread(wait_for_signals, signals).detach();
}

namespace detail {

pid_t child_process_group() noexcept {
    return guarded_group.load();
}

}  // namespace detail

}  // namespace platform
