// Signals a running suite while its case holds a temporary directory and a
// child process, and checks what is left afterwards. Every wait is bounded
// generously: the machine running this may be busy with other builds.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/temp_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr auto patience = 60s;

// Linux: a process that has ended but was not reaped yet (its parent died
// and the reaper has not come round) is a zombie, and counts as gone.
bool process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    const auto after_name = line.rfind(')');
    return after_name == std::string::npos || line.substr(after_name + 2, 1) == "Z";
}

template <class Condition>
bool wait_until(Condition condition, clock_type::duration limit) {
    const auto deadline = clock_type::now() + limit;
    while (!condition()) {
        if (clock_type::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The suite under test, started with a private temporary directory. If a
// check fails first, it and the child it reported are killed on the way
// out, so that a failing test leaves nothing running either.
class running_suite {
public:
    explicit running_suite(const fs::path& temporary_directory) {
        std::vector<std::string> environment{"TMPDIR=" + temporary_directory.native()};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::string_view(*entry).starts_with("TMPDIR=")) continue;
            environment.emplace_back(*entry);
        }
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = INTERRUPTED_SUITE;
        std::string quiet = "--quiet";
        char* argv[] = {program.data(), quiet.data(), nullptr};

        // Whatever this test inherited (a background job ignores SIGINT),
        // the suite starts with every signal at its default.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const int error = posix_spawn(&pid_, program.c_str(), nullptr, &attributes, argv, envp.data());
        posix_spawnattr_destroy(&attributes);
        if (error != 0) pid_ = -1;
    }
    running_suite(const running_suite&) = delete;
    running_suite& operator=(const running_suite&) = delete;
    ~running_suite() {
        if (child_ > 0 && !process_gone(child_)) ::kill(child_, SIGKILL);
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    bool started() const { return pid_ > 0; }
    void signal(int number) const { ::kill(pid_, number); }
    void remember_child(pid_t child) { child_ = child; }

    // The wait status, once the suite has ended within the limit.
    std::optional<int> wait_for_end(clock_type::duration limit) {
        wait_until(
            [&] {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
                return status_.has_value();
            },
            limit);
        return status_;
    }

private:
    pid_t pid_ = -1;
    pid_t child_ = -1;
    std::optional<int> status_;
};

// The child's process id, once its case has made the directory and
// started it.
std::optional<pid_t> wait_for_child(const fs::path& temporary_directory) {
    std::optional<pid_t> child;
    wait_until(
        [&] {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(temporary_directory, error)) {
                std::ifstream file(entry.path() / "child.pid");
                long pid = 0;
                if (file >> pid && pid > 0) child = static_cast<pid_t>(pid);
            }
            return child.has_value();
        },
        patience);
    return child;
}

bool empty_directory(const fs::path& path) {
    return fs::is_empty(path);
}

struct interrupt_case {
    int signal;
    const char* name;
};

void PrintTo(const interrupt_case& tested, std::ostream* out) {
    *out << tested.name;
}

class interrupted : public testing::TestWithParam<interrupt_case> {};

TEST_P(interrupted, ends_by_the_signal_and_leaves_nothing_behind) {
    const auto scratch = platform::temp_dir::create();
    running_suite suite(scratch.path());
    ASSERT_TRUE(suite.started());
    const auto child = wait_for_child(scratch.path());
    ASSERT_TRUE(child) << "the case never started its child";
    suite.remember_child(*child);

    suite.signal(GetParam().signal);
    const auto status = suite.wait_for_end(patience);
    ASSERT_TRUE(status) << "the suite did not end";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam().signal) << "wait status " << *status;
    EXPECT_TRUE(empty_directory(scratch.path())) << "a temporary directory was left behind";
    // The suite kills its children before it ends; only reaping may lag.
    EXPECT_TRUE(wait_until([&] { return process_gone(*child); }, 10s)) << "the child outlived the suite";
}

INSTANTIATE_TEST_SUITE_P(signals, interrupted,
                         testing::Values(interrupt_case{SIGINT, "sigint"}, interrupt_case{SIGTERM, "sigterm"},
                                         interrupt_case{SIGHUP, "sighup"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(killed, no_child_outlives_the_suite) {
    const auto scratch = platform::temp_dir::create();
    running_suite suite(scratch.path());
    ASSERT_TRUE(suite.started());
    const auto child = wait_for_child(scratch.path());
    ASSERT_TRUE(child) << "the case never started its child";
    suite.remember_child(*child);

    suite.signal(SIGKILL);
    ASSERT_TRUE(suite.wait_for_end(patience)) << "the suite did not end";
    const auto killed = clock_type::now();
    // Meant to be well under a second; the bound allows for a loaded machine.
    EXPECT_TRUE(wait_until([&] { return process_gone(*child); }, 10s)) << "the child outlived the suite";
    std::cout << "child gone "
              << std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - killed).count()
              << " ms after the suite\n";
}

}  // namespace
