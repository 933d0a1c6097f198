// A suite on the harness whose cases start processes by their own means
// (fork, and exec or not), past the harness's process runner, and check
// that none of them inherits the signals the harness handles for itself:
// a driver starts it with every signal at its default action and none
// blocked, so that is what each such process must begin with too.
// - own_child_sees_a_clean_signal_state: an exec'd child reads its own
//   /proc/self/status.
// - own_children_end_by_their_signals: children ended by a signal, exec'd
//   or only forked, end by it.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness/case.hpp"
#include "harness/main.hpp"
#include "harness/short_names.hpp"

int main(int argc, char** argv) {
    harness::test_main(argc, argv);
    return 0;
}

namespace {

// The signals the harness takes for itself (to end, stop and continue the
// run, and to see a closed pipe as an error).
constexpr int harness_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGPIPE};

// A child of the case, killed and reaped however the case ends.
class own_child {
public:
    // Forks; the child runs `in_child`, which must not return. Returns
    // once the child runs code of its own: it has exec'd (when `execs`;
    // the close-on-exec pipe then reads end-of-file) or is past the fork.
    template <class Child>
    own_child(Child in_child, bool execs) {
        int started[2];
        require_equal(::pipe2(started, O_CLOEXEC), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(started[0]);
            if (!execs) ::close(started[1]);
            in_child();
            ::_exit(127);
        }
        ::close(started[1]);
        char ignored = 0;
        if (pid_ > 0) {
            while (::read(started[0], &ignored, 1) < 0 && errno == EINTR) {}
        }
        ::close(started[0]);
        require(pid_ > 0, "fork failed");
    }
    own_child(const own_child&) = delete;
    own_child& operator=(const own_child&) = delete;
    ~own_child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }

    pid_t pid() const { return pid_; }

    // The wait status, or none for a child that outlives any sensible
    // wait, however loaded the machine (it is killed on the way out).
    std::optional<int> wait() {
        int status = 0;
        for (int tries = 0; tries < 60'000; ++tries) {
            const pid_t got = ::waitpid(pid_, &status, WNOHANG);
            if (got == pid_ || (got < 0 && errno != EINTR)) {
                reaped_ = true;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

std::uint64_t status_mask(const std::string& status, const std::string& field) {
    std::istringstream lines(status);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    }
    require(false, "no {} in\n{}", field, status);
    return 0;
}

std::uint64_t bit(int signal) {
    return std::uint64_t{1} << (signal - 1);
}

}  // namespace

HARNESS_CASE(own_child_sees_a_clean_signal_state) {
    int output[2];
    require_equal(::pipe2(output, O_CLOEXEC), 0);
    own_child child(
        [&] {
            ::dup2(output[1], STDOUT_FILENO);
            ::execl("/bin/cat", "cat", "/proc/self/status", static_cast<char*>(nullptr));
        },
        true);
    ::close(output[1]);
    std::string status;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        status.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    const int ended = must_be_present(child.wait());
    require(WIFEXITED(ended) && WEXITSTATUS(ended) == 0, "cat ended with wait status {}", ended);
    require_equal(status_mask(status, "SigBlk"), std::uint64_t{0}, "signals blocked in the child");
    for (const int signal : harness_signals) {
        require((status_mask(status, "SigIgn") & bit(signal)) == 0, "signal {} ignored in the child", signal);
    }
}

HARNESS_CASE(own_children_end_by_their_signals) {
    struct row {
        const char* started;
        bool execs;
        int signal;
    };
    // A fork that has not exec'd shares the harness's handlers, but the
    // signal is the child's own.
    for (const row& each : {row{"exec'd", true, SIGTERM}, row{"exec'd", true, SIGINT}, row{"exec'd", true, SIGHUP},
                            row{"exec'd", true, SIGPIPE}, row{"forked", false, SIGTERM}, row{"forked", false, SIGINT},
                            row{"forked", false, SIGPIPE}}) {
        own_child child(
            [&] {
                if (each.execs) ::execl("/bin/sleep", "sleep", "120", static_cast<char*>(nullptr));
                for (;;) ::sleep(1000);
            },
            each.execs);
        ::kill(child.pid(), each.signal);
        const auto ended = child.wait();
        require(ended.has_value(), "a child {} did not end after signal {}", each.started, each.signal);
        require(WIFSIGNALED(*ended) && WTERMSIG(*ended) == each.signal,
                "a child {} ended with wait status {} after signal {}", each.started, *ended, each.signal);
    }
}
