#include "platform/relayed_child.hpp"

#include "process_common.hpp"

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

[[noreturn]] void throw_errno(int error, const std::string& what) {
    throw std::system_error(error, std::system_category(), what);
}

// Default signal actions and an empty mask in the child, whatever we set up
// for ourselves (an ignored SIGPIPE, a stop handler).
class spawn_attributes {
public:
    spawn_attributes() {
        if (const int error = ::posix_spawnattr_init(&attributes_); error != 0) {
            throw_errno(error, "cannot prepare a child process");
        }
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    spawn_attributes(const spawn_attributes&) = delete;
    spawn_attributes& operator=(const spawn_attributes&) = delete;
    ~spawn_attributes() { ::posix_spawnattr_destroy(&attributes_); }
    const posix_spawnattr_t* get() const noexcept { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

}  // namespace

struct relayed_child::state {
    pid_t pid = 0;
    bool reaped = false;
};

relayed_child::relayed_child(const process_command& command) : state_(std::make_unique<state>()) {
    std::vector<std::string> arguments;
    arguments.push_back(command.program.native());
    arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
    std::vector<std::string> inherited;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) inherited.emplace_back(*entry);
    const std::vector<std::string> environment =
        detail::apply_environment_overrides(std::move(inherited), command.environment_overrides,
                                            [](std::string_view a, std::string_view b) { return a == b; });
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        if (argument.find('\0') != std::string::npos) {
            throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                    "an argument contains a NUL character");
        }
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    const spawn_attributes attributes;
    const int error =
        ::posix_spawn(&state_->pid, arguments[0].c_str(), nullptr, attributes.get(), argv.data(), envp.data());
    if (error != 0) throw_errno(error, "cannot start " + arguments[0]);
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
