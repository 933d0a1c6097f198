#pragma once
// Runs a piece of a test in a fork of the test's process, for what ends or
// stops a process for good (a watch that saw a crash, a run that ended
// early), and hands back how the fork ended and what it wrote.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

// LeakSanitizer's check at exit, in a fork of a process with threads,
// takes what only the other threads' stacks held for leaks (those threads
// do not exist in the fork): a fork that is to exit by `exit` sets this
// first. The sanitizer asks __lsan_is_turned_off, which
// in_fork_leak_check.posix.hpp defines, when it checks.
inline bool leak_check_off = false;

struct fork_end {
    int status = 0;
    std::string said;  // what the fork wrote to the descriptor it was given
};

// Runs `body(fd)` in a fork, with `fd` the write end of a pipe, and waits
// for the fork; one that has not ended after a minute hangs, is killed and
// fails the test. `body` should end the fork itself (it ends with 99 if
// it returns).
template <class Body>
fork_end in_fork(Body body) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("cannot create a pipe");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot fork");
    if (pid == 0) {
        ::close(fds[0]);
        body(fds[1]);
        ::_exit(99);
    }
    ::close(fds[1]);
    // Read while waiting: a fork that writes more than a pipe holds must
    // not block on it.
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    fork_end end;
    char buffer[4096];
    const auto drain = [&] {
        ssize_t got;
        while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) end.said.append(buffer, static_cast<std::size_t>(got));
    };
    const auto give_up_at = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (::waitpid(pid, &end.status, WNOHANG) == 0) {
        drain();
        if (std::chrono::steady_clock::now() > give_up_at) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &end.status, 0);
            ADD_FAILURE() << "the fork hung";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    drain();
    ::close(fds[0]);
    return end;
}

inline bool exited_with(const fork_end& end, int code) {
    return WIFEXITED(end.status) && WEXITSTATUS(end.status) == code;
}

}  // namespace test_support
