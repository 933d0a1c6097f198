#include "platform/relayed_child.hpp"

#include "spawn.posix.hpp"

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

[[noreturn]] void throw_errno(int error, const std::string& what) {
    throw std::system_error(error, std::system_category(), what);
}

}  // namespace

struct relayed_child::state {
    pid_t pid = 0;
    bool reaped = false;
};

relayed_child::relayed_child(const process_command& command) : state_(std::make_unique<state>()) {
    state_->pid = detail::start_inheriting(command);
}

relayed_child::~relayed_child() {
    if (state_->reaped) return;
    int status = 0;
    while (::waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {}
}

child_wait relayed_child::wait_for(std::chrono::milliseconds timeout) {
    // Waiting in short naps rather than blocking in waitpid: a stop signal
    // handler installed with SA_RESTART would not interrupt waitpid, and the
    // naps cost nothing next to a listener's lifetime.
    constexpr auto nap = std::chrono::milliseconds(20);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        const pid_t got = ::waitpid(state_->pid, &status, WNOHANG);
        if (got < 0 && errno != EINTR) {
            state_->reaped = true;  // ECHILD: nothing left to wait for
            throw_errno(errno, "cannot wait for a child process");
        }
        if (got == state_->pid) {
            state_->reaped = true;
            if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
            return {true, std::nullopt};
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return {false, std::nullopt};
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(nap, deadline - now));
    }
}

void relayed_child::pass_stop(int signal) noexcept {
    // Until it is reaped the pid cannot be reused, so this never hits a
    // stranger.
    if (!state_->reaped) ::kill(state_->pid, signal);
}

}  // namespace platform
