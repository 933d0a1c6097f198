/*
 * Shows that a check failing on a harness::thread fails the case that started it, whether or not
 * the case joins the worker. The tests either start a worker themselves or put one declared case
 * through harness::run and read its status and output. The worker leaves the line of its failing
 * check in a shared variable, and the tests compare that with the reported position once the
 * worker has ended. On a plain std::thread the same check ends the process, so that case is run
 * inside a death test.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/case.hpp"
#include "harness/case_failure.hpp"
#include "harness/run.hpp"
#include "harness/print.hpp"
#include "harness/short_names.hpp"
#include "harness/thread.hpp"

namespace {

unsigned failing_line = 0;

void fails_on_its_thread() {
    // The check has to stay on the very next line, because __LINE__ + 1 is the position the tests
    // expect in the report.
    failing_line = __LINE__ + 1;
    require_equal(2 + 2, 5, "worker sum");
}

HARNESS_CASE(joins_a_failed_worker) {
    harness::thread worker(fails_on_its_thread);
    worker.join();
    harness::print("not reached\n");
}

HARNESS_CASE(leaves_a_failed_worker_unjoined) {
    harness::thread worker(fails_on_its_thread);
}

HARNESS_CASE(joins_passing_workers) {
    std::vector<harness::thread> workers;
    int sums[4] = {};
    // Each worker gets its own copy of i and writes only its own element, so the array needs no
    // lock; the last one stores 3 * 2 = 6.
    for (int i = 0; i < 4; ++i) workers.emplace_back([&sums](int n) { sums[n] = n * 2; }, i);
    for (auto& worker : workers) worker.join();
    require_equal(sums[3], 6);
}

std::string run_one(const harness::case_descriptor& descriptor, int* status) {
    const harness::case_descriptor* table[] = {&descriptor};
    const std::vector<std::string> arguments = {"suite", "--test-threads", "1"};
    std::ostringstream out, err;
    *status = harness::run(
        table, arguments, [](std::string_view) { return std::optional<std::string>(); }, out, err);
    return out.str();
}

TEST(thread, join_raises_the_workers_failure_with_its_message_and_position) {
    harness::thread worker(fails_on_its_thread);
    try {
        worker.join();
        FAIL() << "join returned";
    } catch (const harness::case_failure& failure) {
        EXPECT_EQ(failure.message, "assertion `left == right` failed: worker sum\n  left: 4\n right: 5");
        EXPECT_EQ(failure.where.line(), failing_line);
    }
    // The worker counts as joined even though join threw.
    EXPECT_FALSE(worker.joinable());
}

TEST(thread, a_failed_worker_fails_its_case_joined_or_not) {
    for (const auto* descriptor : {&joins_a_failed_worker_case, &leaves_a_failed_worker_unjoined_case}) {
        // Starts away from the expected 101, so a status that was never written would fail the
        // test.
        int status = 0;
        const auto out = run_one(*descriptor, &status);
        EXPECT_EQ(status, 101) << out;
        EXPECT_NE(out.find("test " + std::string(descriptor->name) + " ... FAILED"), std::string::npos) << out;
        EXPECT_NE(out.find("thread_test.cpp:" + std::to_string(failing_line) + ":"), std::string::npos) << out;
        EXPECT_NE(out.find("failed: worker sum\n  left: 4\n right: 5\n"), std::string::npos) << out;
        // The case prints this text right after join, so its absence shows that join threw inside
        // the case.
        EXPECT_EQ(out.find("not reached"), std::string::npos) << out;
    }
    int status = 1;
    const auto out = run_one(joins_passing_workers_case, &status);
    EXPECT_EQ(status, 0) << out;
}

HARNESS_CASE(fails_a_check_on_a_foreign_thread) {
    std::thread foreign(fails_on_its_thread);
    foreign.join();
}

void run_without_capture(const harness::case_descriptor& descriptor) {
    const harness::case_descriptor* table[] = {&descriptor};
    const std::vector<std::string> arguments = {"suite", "--test-threads", "1", "--nocapture"};
    std::ostringstream out, err;
    harness::run(
        table, arguments, [](std::string_view) { return std::optional<std::string>(); }, out, err);
}

// The check escapes a thread the harness did not start: while the run's
// cases run, the end that follows names it. Without capture its report is
// on the process's standard error.
TEST(thread_death, a_check_failing_on_a_foreign_thread_says_what_failed_before_the_end) {
    // The threadsafe style runs the test program anew for the child, instead of going on in a fork
    // of a process that may have had other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        run_without_capture(fails_a_check_on_a_foreign_thread_case),
        // Plain characters and .* only: the regular expressions of the
        // Windows build are the simple ones.
        "panicked at .*thread_test\\.cpp:.*:\nassertion `left == right` failed: worker sum\n  left: 4\n right: 5");
}

}  // namespace
