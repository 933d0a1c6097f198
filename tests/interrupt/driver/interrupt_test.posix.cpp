// Ends a running suite the ways a run really ends (signals sent to its
// process group as a terminal does, a reader that goes away, a closed
// output, fail fast) while a case holds a temporary directory and a child
// process, and checks what is left afterwards and what was reported.
// Every wait is bounded generously: the machine running this may be busy
// with other builds.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/temp_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr auto patience = 60s;
const std::string holding_case = "holds_a_child_and_a_directory";
const std::string released_case = "passes_or_fails_when_released";

// Linux: a process that has ended but was not reaped yet (its parent died
// and the reaper has not come round) is a zombie, and counts as gone.
char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) return 'X';
    const auto after_name = line.rfind(')');
    return after_name == std::string::npos || after_name + 2 >= line.size() ? 'X' : line[after_name + 2];
}

// Linux: whether the signal waits, sent to the process but not yet
// taken by any of its threads.
bool signal_pending(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("ShdPnd:") && ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0) {
            return true;
        }
    }
    return false;
}

bool process_gone(pid_t pid) {
    const char state = process_state(pid);
    return state == 'X' || state == 'Z';
}

template <class Condition>
bool wait_until(Condition condition, clock_type::duration limit) {
    const auto deadline = clock_type::now() + limit;
    while (!condition()) {
        if (clock_type::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

struct start_options {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;  // added to ours
    bool close_standard_streams = false;   // started with `<&- >&-`
    bool ignore_sigchld = false;           // and a mask that blocks the ending signals
    const char* program = INTERRUPTED_SUITE;
};

// The suite under test, started with a private temporary directory as the
// leader of a process group of its own, as a shell starts a job; its
// standard output and error are pipes read here. If a check fails first,
// it and the child it reported are killed on the way out, so that a
// failing test leaves nothing running either.
class running_suite {
public:
    running_suite(const fs::path& temporary_directory, start_options options) {
        std::vector<std::string> environment{"TMPDIR=" + temporary_directory.native()};
        for (auto& entry : options.environment) environment.push_back(entry);
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::string_view(*entry).starts_with("TMPDIR=")) continue;
            environment.emplace_back(*entry);
        }
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = options.program;
        std::vector<char*> argv{program.data()};
        for (auto& argument : options.arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);

        int output[2];
        int error[2];
        if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls until exec.
            ::setpgid(0, 0);
            ::dup2(error[1], STDERR_FILENO);
            if (options.close_standard_streams) {
                ::close(STDIN_FILENO);
                ::close(STDOUT_FILENO);
            } else {
                ::dup2(output[1], STDOUT_FILENO);
            }
            ::syscall(SYS_close_range, 3U, ~0U, 0U);
            struct sigaction by_default {};
            by_default.sa_handler = SIG_DFL;
            for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &by_default, nullptr);
            sigset_t mask;
            sigemptyset(&mask);
            if (options.ignore_sigchld) {
                struct sigaction ignore {};
                ignore.sa_handler = SIG_IGN;
                ::sigaction(SIGCHLD, &ignore, nullptr);
                sigaddset(&mask, SIGINT);
                sigaddset(&mask, SIGTERM);
            }
            ::sigprocmask(SIG_SETMASK, &mask, nullptr);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);
        ::close(output[1]);
        ::close(error[1]);
        output_ = output[0];
        error_ = error[0];
    }
    running_suite(const running_suite&) = delete;
    running_suite& operator=(const running_suite&) = delete;
    ~running_suite() {
        if (child_ > 0 && !process_gone(child_)) ::kill(child_, SIGKILL);
        if (pid_ > 0 && !status_) {
            ::kill(-pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        close_output();
        if (error_ >= 0) ::close(error_);
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // As a terminal does: to the whole foreground job.
    void signal_group(int number) const { ::kill(-pid_, number); }
    void remember_child(pid_t child) { child_ = child; }

    // Reads the output until it holds `text` (or the limit passes).
    bool output_shows(std::string_view text, clock_type::duration limit = patience) {
        return wait_until(
            [&] {
                read_available(output_, output_text_);
                return output_text_.find(text) != std::string::npos;
            },
            limit);
    }
    // Like a reader that goes away (`| head`).
    void close_output() {
        if (output_ >= 0) ::close(output_);
        output_ = -1;
    }
    // The wait status, once the suite has ended within the limit; the
    // rest of its output is read then, or all along when `reading` (a
    // suite blocked on a full output pipe cannot end otherwise).
    std::optional<int> wait_for_end(clock_type::duration limit, bool reading = false) {
        wait_until(
            [&] {
                if (reading) read_available(output_, output_text_);
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
                return status_.has_value();
            },
            limit);
        if (status_) {
            read_rest(output_, output_text_);
            read_rest(error_, error_text_);
        }
        return status_;
    }

    const std::string& output() const { return output_text_; }
    const std::string& errors() const { return error_text_; }

private:
    static void read_available(int fd, std::string& into) {
        if (fd < 0) return;
        pollfd ready{fd, POLLIN, 0};
        char buffer[4096];
        while (::poll(&ready, 1, 0) > 0 && (ready.revents & (POLLIN | POLLHUP))) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) return;
            into.append(buffer, static_cast<std::size_t>(got));
        }
    }
    // Bounded: a process left behind could hold the pipe open.
    static void read_rest(int fd, std::string& into) {
        if (fd < 0) return;
        pollfd ready{fd, POLLIN, 0};
        char buffer[4096];
        while (::poll(&ready, 1, 10000) > 0) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) return;
            into.append(buffer, static_cast<std::size_t>(got));
        }
    }

    pid_t pid_ = -1;
    pid_t child_ = -1;
    int output_ = -1;
    int error_ = -1;
    std::string output_text_;
    std::string error_text_;
    std::optional<int> status_;

    friend void fill_pipe(running_suite& suite);
};

// Fills the suite's output pipe, so that its next write blocks: a reader
// that stopped reading. Through a descriptor of its own (Linux opens a
// new description of the pipe through /proc), so that writing here
// without blocking leaves the suite's end blocking.
void fill_pipe(running_suite& suite) {
    const std::string own = "/proc/self/fd/" + std::to_string(suite.output_);
    const int fd = ::open(own.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {}
    while (::write(fd, block.data(), 1) > 0) {}
    ::close(fd);
}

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

// Whatever is left in the temporary directory except the release file,
// which the test made itself.
std::vector<std::string> left_behind(const fs::path& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) {
        if (entry.path().filename() != "release") names.push_back(entry.path().filename().string());
    }
    return names;
}

void release(const fs::path& temporary_directory, std::string_view verdict) {
    const auto partial = temporary_directory / "release.partial";
    std::ofstream(partial) << verdict;
    fs::rename(partial, temporary_directory / "release");
}

const std::vector<std::string> unstable = {"HARNESS_UNSTABLE=1"};

// A suite whose holding case has started its child.
struct holding_run {
    platform::temp_dir scratch = platform::temp_dir::create();
    running_suite suite;
    pid_t child = -1;

    explicit holding_run(std::vector<std::string> arguments, std::vector<std::string> environment = {})
        : suite(scratch.path(), {std::move(arguments), std::move(environment)}) {}

    // Call through ASSERT_NO_FATAL_FAILURE.
    void wait_for_child() {
        ASSERT_TRUE(suite.started());
        const auto started = ::wait_for_child(scratch.path());
        ASSERT_TRUE(started) << "the case never started its child";
        child = *started;
        suite.remember_child(child);
    }

    // Ended by the signal, with nothing left behind.
    void expect_ended_by(int signal) {
        const auto status = suite.wait_for_end(patience);
        ASSERT_TRUE(status) << "the suite did not end";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << "wait status " << *status;
        expect_nothing_left();
    }

    void expect_nothing_left() {
        EXPECT_EQ(left_behind(scratch.path()), std::vector<std::string>{}) << "left in the temporary directory";
        // The suite kills its children before it ends; only reaping may lag.
        EXPECT_TRUE(wait_until([&] { return process_gone(child); }, 10s)) << "the child outlived the suite";
    }
};

std::vector<std::string> only_holding_case(std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{"--quiet", "--exact", holding_case};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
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
    holding_run run(only_holding_case());
    ASSERT_NO_FATAL_FAILURE(run.wait_for_child());
    run.suite.signal_group(GetParam().signal);
    run.expect_ended_by(GetParam().signal);
}

// A second signal (a double Ctrl-C, `timeout` signalling the suite and
// then its group, a closed terminal's two SIGHUPs) must not cut the
// cleanup short. The cleanup is held where the test controls it, closing
// the JUnit document on an output pipe the test has filled, and the
// second signal lands while it waits there. Once the signal has had time
// to take effect the pipe is read: the document must end whole, as a
// cleanup cut short ends the process before it is written.
TEST_P(interrupted, a_second_signal_does_not_cut_the_cleanup_short) {
    const int signal = GetParam().signal;
    holding_run run(only_holding_case({"-Z", "unstable-options", "--format", "junit"}), unstable);
    ASSERT_NO_FATAL_FAILURE(run.wait_for_child());
    ASSERT_TRUE(run.suite.output_shows("<?xml"));
    ASSERT_NO_FATAL_FAILURE(fill_pipe(run.suite));
    run.suite.signal_group(signal);
    // The child and the directory go before the report is closed: once
    // they are gone, the cleanup waits on the pipe.
    ASSERT_TRUE(
        wait_until([&] { return process_gone(run.child) && left_behind(run.scratch.path()).empty(); }, patience))
        << "the cleanup did not stop the child and remove the directory";
    run.suite.signal_group(signal);
    ASSERT_TRUE(wait_until([&] { return !signal_pending(run.suite.pid(), signal); }, patience))
        << "the second signal was not taken";
    std::this_thread::sleep_for(200ms);
    ASSERT_NE(process_state(run.suite.pid()), 'Z') << "the second signal cut the cleanup short";
    const auto status = run.suite.wait_for_end(patience, true);
    ASSERT_TRUE(status) << "the suite did not end";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << "wait status " << *status;
    const std::string& output = run.suite.output();
    EXPECT_TRUE(output.ends_with("</testsuites>\n"))
        << output.substr(output.size() - std::min<std::size_t>(output.size(), 300));
}

INSTANTIATE_TEST_SUITE_P(signals, interrupted,
                         testing::Values(interrupt_case{SIGINT, "sigint"}, interrupt_case{SIGTERM, "sigterm"},
                                         interrupt_case{SIGHUP, "sighup"}, interrupt_case{SIGQUIT, "sigquit"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A cleanup that cannot finish (here: closing the JUnit document on an
// output nobody reads any more) is given up, after a bound or on a third
// signal, and the run still ends by the signal with its children and
// directories gone, as those go first.
struct hanging_cleanup_run {
    holding_run run;

    // Signalled once: the child and the directory are gone, and the
    // cleanup waits on the full pipe.
    explicit hanging_cleanup_run(std::chrono::milliseconds bound)
        : run(only_holding_case({"-Z", "unstable-options", "--format", "junit"}), with_bound(bound)) {}

    // Call through ASSERT_NO_FATAL_FAILURE.
    void begin_the_cleanup() {
        ASSERT_NO_FATAL_FAILURE(run.wait_for_child());
        ASSERT_TRUE(run.suite.output_shows("<?xml"));
        ASSERT_NO_FATAL_FAILURE(fill_pipe(run.suite));
        run.suite.signal_group(SIGINT);
        ASSERT_TRUE(
            wait_until([&] { return process_gone(run.child) && left_behind(run.scratch.path()).empty(); }, patience))
            << "the cleanup did not stop the child and remove the directory";
    }

    // Another signal, once it has been taken: two sent before the suite
    // takes either would count as one.
    void signal_again() {
        run.suite.signal_group(SIGINT);
        ASSERT_TRUE(wait_until([&] { return !signal_pending(run.suite.pid(), SIGINT); }, patience))
            << "the signal was not taken";
    }

private:
    static std::vector<std::string> with_bound(std::chrono::milliseconds bound) {
        std::vector<std::string> environment = unstable;
        environment.push_back("INTERRUPTED_SUITE_CLEANUP_BOUND_MS=" + std::to_string(bound.count()));
        return environment;
    }
};

// The bound is set short (the product's own is seconds), yet long enough
// for the child and the directory to go on a loaded machine.
TEST(interrupted_cleanup_that_hangs, ends_after_the_bound) {
    hanging_cleanup_run hanging(1s);
    ASSERT_NO_FATAL_FAILURE(hanging.begin_the_cleanup());
    hanging.run.expect_ended_by(SIGINT);
}

// With a bound far beyond this test's patience, only the signals can end
// it: the second is not enough, the third is.
TEST(interrupted_cleanup_that_hangs, ends_on_the_third_signal_not_the_second) {
    hanging_cleanup_run hanging(10min);
    ASSERT_NO_FATAL_FAILURE(hanging.begin_the_cleanup());
    ASSERT_NO_FATAL_FAILURE(hanging.signal_again());
    std::this_thread::sleep_for(200ms);
    ASSERT_NE(process_state(hanging.run.suite.pid()), 'Z') << "the second signal gave the cleanup up";
    ASSERT_NO_FATAL_FAILURE(hanging.signal_again());
    hanging.run.expect_ended_by(SIGINT);
}

// Ctrl-Z stops the suite and its tools together; fg continues both.
TEST(stopped, the_children_stop_and_continue_with_the_suite) {
    holding_run run(only_holding_case());
    ASSERT_NO_FATAL_FAILURE(run.wait_for_child());
    run.suite.signal_group(SIGTSTP);
    EXPECT_TRUE(wait_until([&] { return process_state(run.suite.pid()) == 'T'; }, patience)) << "the suite runs on";
    EXPECT_TRUE(wait_until([&] { return process_state(run.child) == 'T'; }, patience)) << "the child runs on";
    run.suite.signal_group(SIGCONT);
    EXPECT_TRUE(wait_until([&] { return process_state(run.suite.pid()) != 'T'; }, patience))
        << "the suite stays stopped";
    EXPECT_TRUE(wait_until([&] { return process_state(run.child) != 'T'; }, patience)) << "the child stays stopped";
    run.suite.signal_group(SIGINT);
    run.expect_ended_by(SIGINT);
}

// Once the interrupt has begun nothing more is reported but the cases that
// were running, as cut short: not the result of the case whose child it
// killed, nor a summary; what was written stays readable.
TEST(interrupted_report, json_holds_the_finished_results_and_the_cut_short_in_whole_lines) {
    holding_run run({"-Z", "unstable-options", "--format", "json", "--test-threads", "2", holding_case, released_case},
                    unstable);
    ASSERT_NO_FATAL_FAILURE(run.wait_for_child());
    release(run.scratch.path(), "pass");
    ASSERT_TRUE(run.suite.output_shows(R"("name": ")" + released_case + R"(", "event": "ok")"));
    run.suite.signal_group(SIGINT);
    run.expect_ended_by(SIGINT);
    const std::string& output = run.suite.output();
    EXPECT_TRUE(output.ends_with(R"({ "type": "test", "name": ")" + holding_case +
                                 R"(", "event": "failed", "message": "cut short: the run ended while this case was )"
                                 R"(running", "reason": "cut short" })"
                                 "\n"))
        << output;
    EXPECT_EQ(output.find(R"("type": "suite", "event": "ok")"), std::string::npos) << output;
    EXPECT_EQ(output.find(R"("type": "suite", "event": "failed")"), std::string::npos) << output;
}

TEST(interrupted_report, junit_is_a_whole_document_of_the_finished_and_the_cut_short_cases) {
    // The log file tells when the released case's result is in.
    const auto log_directory = platform::temp_dir::create();
    const auto log = log_directory.path() / "log";
    holding_run run({"-Z", "unstable-options", "--format", "junit", "--logfile", log.native(), "--test-threads", "2",
                     holding_case, released_case},
                    unstable);
    ASSERT_NO_FATAL_FAILURE(run.wait_for_child());
    release(run.scratch.path(), "pass");
    ASSERT_TRUE(wait_until(
        [&] {
            std::ifstream in(log);
            std::string line;
            return std::getline(in, line) && line == "ok " + released_case;
        },
        patience));
    run.suite.signal_group(SIGINT);
    run.expect_ended_by(SIGINT);
    // How the document is written is the JUnit reporter's own test; here,
    // that the interrupt closes it with both cases in it, counted once each.
    const std::string& output = run.suite.output();
    EXPECT_TRUE(output.ends_with("</testsuites>\n")) << output;
    EXPECT_NE(output.find(R"(errors="1" failures="0" tests="2" skipped="0")"), std::string::npos) << output;
    EXPECT_NE(output.find(R"(<testcase classname="integration" name="passes_or_fails_when_released" time="0"/>)"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find(R"(name="holds_a_child_and_a_directory" time="0">)"
                          R"(<error message="cut short: the run ended while this case was running" type="cut short"/>)"),
              std::string::npos)
        << output;
}

// The ways a run ends with status 101 while a case still holds its child
// and directory: the reader of the report went away (`| head`), so the
// next report write fails; or fail fast after another case failed.
TEST(ended_early, a_reader_that_goes_away_is_an_io_error_that_leaves_nothing) {
    holding_run run({"--test-threads", "2", holding_case, released_case});
    ASSERT_NO_FATAL_FAILURE(run.wait_for_child());
    ASSERT_TRUE(run.suite.output_shows("running 2 tests\n"));
    run.suite.close_output();
    release(run.scratch.path(), "pass");
    const auto status = run.suite.wait_for_end(patience);
    ASSERT_TRUE(status) << "the suite did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 101) << "wait status " << *status;
    EXPECT_NE(run.suite.errors().find("error: io error when listing tests: "), std::string::npos) << run.suite.errors();
    run.expect_nothing_left();
}

TEST(ended_early, fail_fast_leaves_nothing_of_the_case_still_running) {
    holding_run run({"-Z", "unstable-options", "--fail-fast", "--test-threads", "2", holding_case, released_case},
                    unstable);
    ASSERT_NO_FATAL_FAILURE(run.wait_for_child());
    release(run.scratch.path(), "fail");
    const auto status = run.suite.wait_for_end(patience);
    ASSERT_TRUE(status) << "the suite did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 101) << "wait status " << *status;
    run.expect_nothing_left();
}

// Odd but valid ways to be started: with standard input and output closed
// (the report must fail as a write error, not land in a file or pipe that
// took descriptor 1), and with SIGCHLD ignored and signals blocked.
TEST(started, with_standard_streams_closed_reports_an_io_error) {
    const auto scratch = platform::temp_dir::create();
    running_suite suite(scratch.path(), {{"no_case_matches_this"}, {}, true, false});
    ASSERT_TRUE(suite.started());
    const auto status = suite.wait_for_end(patience);
    ASSERT_TRUE(status) << "the suite did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 101) << "wait status " << *status;
    EXPECT_NE(suite.errors().find("error: io error when listing tests: "), std::string::npos) << suite.errors();
}

TEST(started, with_sigchld_ignored_and_signals_blocked_waits_for_its_children) {
    const auto scratch = platform::temp_dir::create();
    running_suite suite(scratch.path(), {{"--exact", "runs_a_short_child"}, {}, false, true});
    ASSERT_TRUE(suite.started());
    const auto status = suite.wait_for_end(patience);
    ASSERT_TRUE(status) << "the suite did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status << "\n" << suite.output();
}

// Started with every signal at its default action and none blocked, the
// suite's cases start processes of their own (fork and exec, or fork
// alone) that see the same: nothing blocked, nothing of the harness's
// ignored, and a signal ends them.
TEST(started, the_processes_a_case_starts_by_its_own_means_begin_clean) {
    const auto scratch = platform::temp_dir::create();
    running_suite suite(scratch.path(), {{"--test-threads", "2"}, {}, false, false, OWN_CHILDREN_SUITE});
    ASSERT_TRUE(suite.started());
    const auto status = suite.wait_for_end(patience + patience);
    ASSERT_TRUE(status) << "the suite did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status << "\n"
                                                                 << suite.output() << suite.errors();
    EXPECT_NE(suite.output().find("test result: ok. 2 passed"), std::string::npos) << suite.output();
}

TEST(killed, no_child_outlives_the_suite) {
    holding_run run(only_holding_case());
    ASSERT_NO_FATAL_FAILURE(run.wait_for_child());
    ::kill(run.suite.pid(), SIGKILL);
    ASSERT_TRUE(run.suite.wait_for_end(patience)) << "the suite did not end";
    // Meant to be well under a second; the bound allows for a loaded machine.
    EXPECT_TRUE(wait_until([&] { return process_gone(run.child); }, 10s)) << "the child outlived the suite";
}

}  // namespace
