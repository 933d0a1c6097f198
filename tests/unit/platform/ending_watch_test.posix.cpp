// The ending watch on POSIX: what it leaves installed, what it does in a
// fork of its process, and that its bound holds whatever the report does.
// Each watch that sees an ending stops threads for good and ends the
// process, so those run in a fork of the test, which reports back through
// its exit status and a pipe.

#include "platform/ending_watch.hpp"
#include "platform/interrupt.hpp"

#include "in_fork_leak_check.posix.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using test_support::exited_with;
using test_support::in_fork;

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void own_handler(int) {}

void say(int fd, const char* text) {
    [[maybe_unused]] const auto written = ::write(fd, text, std::strlen(text));
}

TEST(ending_watch, puts_back_the_handlers_it_replaced) {
    struct sigaction before[std::size(fatal_signals)];
    struct sigaction own {};
    own.sa_handler = own_handler;
    sigemptyset(&own.sa_mask);
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i) ::sigaction(fatal_signals[i], &own, &before[i]);
    {
        platform::ending_watch watch([] {}, 1s, 101);
        struct sigaction during {};
        ::sigaction(SIGSEGV, nullptr, &during);
        EXPECT_NE(during.sa_handler, own_handler);
    }
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i) {
        struct sigaction after {};
        ::sigaction(fatal_signals[i], nullptr, &after);
        EXPECT_EQ(after.sa_handler, own_handler) << fatal_signals[i];
        ::sigaction(fatal_signals[i], &before[i], nullptr);
    }
}

// A case's fork that never execs ends as it would without the watch: its
// exit is an ordinary exit, its crash its own signal; the watch's process
// sees nothing.
TEST(ending_watch, leaves_a_fork_of_its_process_to_end_on_its_own) {
    const struct {
        const char* ending;
        void (*end)();
        bool by_signal;
        int code;
    } rows[] = {
        {"exit(0)", [] { std::exit(0); }, false, 0},
        {"exit(3)", [] { std::exit(3); }, false, 3},
        {"raise(SIGSEGV)", [] { std::raise(SIGSEGV); }, true, SIGSEGV},
        {"abort()", [] { std::abort(); }, true, SIGABRT},
        // Not a null pointer, which UBSan would stop before the fault.
        {"a write to an unmapped address",
         [] {
             volatile std::uintptr_t unmapped = 16;
             *reinterpret_cast<volatile int*>(unmapped) = 1;
         },
         true, SIGSEGV},
    };
    for (const auto& row : rows) {
        const auto end = in_fork([&](int) {
            platform::ending_watch watch([] {}, 5s, 101);
            // On a thread of its own that the watch would report: the fork
            // of it is not the watch's process.
            std::thread([&] {
                const pid_t pid = ::fork();
                if (pid == 0) {
                    test_support::leak_check_off = true;
                    row.end();
                }
                int status = 0;
                ::waitpid(pid, &status, 0);
                const bool same = row.by_signal ? WIFSIGNALED(status) && WTERMSIG(status) == row.code
                                                : WIFEXITED(status) && WEXITSTATUS(status) == row.code;
                ::_exit(same && watch.detected() == nullptr ? 0 : 1);
            }).join();
        });
        EXPECT_TRUE(exited_with(end, 0)) << row.ending;
    }
}

// In a fork: makes a watch, has a thread of no case call exit(0), and says
// on `out` what `before_the_exit` tells once the watch is made, then what
// the watch reported (or that it reported nothing within 20 s). Ends the
// fork.
template <class Before>
[[noreturn]] void report_a_stray_exit(int out, Before before_the_exit) {
    std::atomic<bool> seen{false};
    platform::ending_watch watch([&] { seen = true; }, 5s, 101);
    const std::string first = before_the_exit();
    std::thread([] { std::exit(0); }).detach();
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (!seen && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
    say(out, (first + (seen ? watch.detected()->description : "not reported")).c_str());
    ::_exit(0);
}

std::string nothing() {
    return {};
}

// exit on a thread that is not the watch's own is an ending, even with no
// tag on it (a thread a case started).
TEST(ending_watch, reports_exit_from_a_stray_thread) {
    const auto end = in_fork([](int out) { report_a_stray_exit(out, nothing); });
    EXPECT_EQ(end.said, "exit(0)");
    EXPECT_TRUE(exited_with(end, 0));
}

// A watch made after another ended still reports, in the process and in
// a fork of it.
TEST(ending_watch, a_later_watch_reports_and_so_does_one_in_a_fork) {
    { const platform::ending_watch earlier([] {}, 5s, 101); }
    const auto end = in_fork([](int out) {
        { const platform::ending_watch earlier_in_the_fork([] {}, 5s, 101); }
        report_a_stray_exit(out, nothing);
    });
    EXPECT_EQ(end.said, "exit(0)");
    EXPECT_TRUE(exited_with(end, 0));
}

// The threads of this process, from /proc.
std::size_t thread_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Where the process handles its interrupts, their thread watches for
// endings too: no thread of the watch's own, and the same report.
TEST(ending_watch, beside_the_interrupt_handling_reports_on_its_thread) {
    const auto reported = in_fork([](int out) {
        platform::end_cleanly_on_interrupt();
        const std::size_t before = thread_count();
        report_a_stray_exit(out, [&] { return std::to_string(thread_count() - before) + " threads added, "; });
    });
    EXPECT_EQ(reported.said, "0 threads added, exit(0)");
    EXPECT_TRUE(exited_with(reported, 0));

#if !defined(__SANITIZE_THREAD__)  // it will not start threads in a fork of a process that has several
    // A fork of such a process has no interrupt thread: its watch makes a
    // watcher of its own.
    const auto forked = in_fork([](int out) {
        platform::end_cleanly_on_interrupt();
        const pid_t pid = ::fork();
        if (pid == 0) report_a_stray_exit(out, nothing);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    });
    EXPECT_EQ(forked.said, "exit(0)");
    EXPECT_TRUE(exited_with(forked, 0));
#endif
}

// The bound counts from the ending, not from when the report is done: a
// report that never ends (a lock the stopped thread holds) still ends the
// process with the give-up status, on the watch's own watcher and on the
// interrupt thread.
TEST(ending_watch, ends_the_process_at_its_bound_when_the_report_hangs) {
    for (const bool beside_interrupts : {false, true}) {
        const auto end = in_fork([&](int) {
            if (beside_interrupts) platform::end_cleanly_on_interrupt();
            platform::ending_watch watch([] {}, 100ms, 77);
            std::thread([] {
                platform::ending_watch_site site(nullptr);
                std::raise(SIGSEGV);
            }).detach();
            std::this_thread::sleep_for(1h);
        });
        EXPECT_TRUE(exited_with(end, 77)) << end.status << (beside_interrupts ? " beside the interrupts" : "");
    }
}

}  // namespace
