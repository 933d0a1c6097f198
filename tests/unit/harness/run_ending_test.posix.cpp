// How a run ends, seen from a run in the test's process: a case that forks
// stays an ordinary case, and an ending on a thread no running case owns
// (after the last result, or from a stray thread) is reported, never lost.
// A run that a case ended ends its process, so those runs happen in a fork.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "harness/case.hpp"
#include "harness/checks.hpp"
#include "harness/short_names.hpp"
#include "in_fork_leak_check.posix.hpp"
#include "run_in_process.hpp"

namespace {

using test_support::exited_with;
using test_support::in_fork;

// Forks a child that ends by `end`, and requires that it ended with
// `status` as waitpid reports it.
void fork_and_require(void (*end)(), int expected_status) {
    const pid_t child = ::fork();
    if (child == 0) {
        test_support::leak_check_off = true;
        end();
    }
    int status = 0;
    require(::waitpid(child, &status, 0) == child, "waitpid failed");
    require_equal(status, expected_status);
}

HARNESS_CASE(forks_a_child_that_exits_0) {
    fork_and_require([] { std::exit(0); }, 0);
}
HARNESS_CASE(forks_a_child_that_crashes) {
    fork_and_require([] { std::raise(SIGSEGV); }, SIGSEGV);
}
HARNESS_CASE(forks_a_child_that_aborts) {
    fork_and_require([] { std::abort(); }, SIGABRT);
}

// Aborts when the case's thread ends, after its result was handed over.
struct abort_on_thread_exit {
    ~abort_on_thread_exit() { std::abort(); }
};
HARNESS_CASE(aborts_after_its_result) {
    thread_local abort_on_thread_exit armed;
    (void)&armed;
}

std::atomic<bool> never{false};
void wait_for_ever() {
    while (!never.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
HARNESS_CASE(starts_a_thread_that_exits) {
    std::thread([] { std::exit(0); }).detach();
    wait_for_ever();
}
HARNESS_CASE(waits_for_ever) {
    wait_for_ever();
}

// A run in a fork, reporting on the fork's standard output and error (both
// the pipe): a run that a case ended ends the fork before it returns.
test_support::fork_end run_in_fork(std::vector<const harness::case_descriptor*> table,
                                   std::vector<std::string> arguments) {
    return in_fork([&](int fd) {
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        arguments.insert(arguments.begin(), "suite");
        const int status =
            harness::run(table, arguments, harness_test::environment_of({}), std::cout, std::cerr);
        std::cout.flush();
        ::_exit(status);
    });
}

TEST(run_ending, a_case_that_forks_stays_an_ordinary_case) {
    for (const char* threads : {"1", "3"}) {
        const auto run = harness_test::run_cases(
            {&forks_a_child_that_aborts_case, &forks_a_child_that_crashes_case, &forks_a_child_that_exits_0_case},
            {"--test-threads", threads});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("3 passed; 0 failed"), std::string::npos) << run.out;
    }
}

// The run's ending comes after the report: the early end writes nothing
// more, so the status and standard error say it.
TEST(run_ending, an_ending_after_the_last_result_fails_the_run) {
    const auto run = run_in_fork({&aborts_after_its_result_case}, {"--test-threads", "1"});
    EXPECT_TRUE(exited_with(run, 101)) << run.status << run.said;
    EXPECT_NE(run.said.find("error: the case crashed: SIGABRT (aborted)"), std::string::npos) << run.said;
}

TEST(run_ending, exit_from_a_stray_thread_ends_the_run_and_cuts_the_others_short) {
    const auto run = run_in_fork({&starts_a_thread_that_exits_case, &waits_for_ever_case}, {"--test-threads", "2"});
    EXPECT_TRUE(exited_with(run, 101)) << run.status << run.said;
    const auto& out = run.said;
    EXPECT_NE(out.find("error: the case ended the process: exit(0)"), std::string::npos) << out;
    EXPECT_NE(out.find("test starts_a_thread_that_exits ... FAILED (cut short)"), std::string::npos) << out;
    EXPECT_NE(out.find("test waits_for_ever ... FAILED (cut short)"), std::string::npos) << out;
}

// A failed check that escapes a thread the harness did not start names
// itself before the process aborts, in the second run of a process as in
// the first (which had a failed check of its own).
HARNESS_CASE(fails_a_check) {
    require_equal(1, 2);
}
HARNESS_CASE(fails_a_check_on_a_thread_of_its_own) {
    std::thread([] { require_equal(3, 4); }).join();
}

TEST(run_ending, the_terminate_handler_names_an_escaped_check_in_every_run) {
    const auto run = in_fork([](int fd) {
        const auto first = harness_test::run_cases({&fails_a_check_case}, {"--test-threads", "1"});
        if (first.status != 101) ::_exit(2);
        // The second run's abort ends the fork; its report goes to the pipe.
        ::dup2(fd, STDERR_FILENO);
        harness_test::run_cases({&fails_a_check_on_a_thread_of_its_own_case}, {"--test-threads", "1"});
        ::_exit(3);
    });
    EXPECT_TRUE(exited_with(run, 101)) << run.status << run.said;
    EXPECT_NE(run.said.find("thread '<unnamed>'"), std::string::npos) << run.said;
    EXPECT_NE(run.said.find("run_ending_test.posix.cpp"), std::string::npos) << run.said;
    EXPECT_NE(run.said.find("  left: 3\n right: 4"), std::string::npos) << run.said;
}

}  // namespace
