// A run that stops while a case still writes through stdout: its report's
// output failed, and the run returns with the case's thread left running.
// The capture ends under that case, which may be inside a printf, blocked
// on a full pipe, or ending and taking the capture's lock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "harness/case.hpp"
#include "in_fork.posix.hpp"
#include "run_in_process.hpp"

namespace {

std::atomic<bool> writer_started{false};
std::atomic<bool> stop_writing{false};
std::atomic<bool> writer_done{false};

// Writes to stdout until told to stop, far past what the pipe holds once
// nothing drains it.
HARNESS_CASE(writes_until_told) {
    const std::string chunk(4096, 'w');
    writer_started = true;
    while (!stop_writing.load()) std::fwrite(chunk.data(), 1, chunk.size(), stdout);
    writer_done = true;
}

// Passes once the writer is under way; its result line is the write that
// fails.
HARNESS_CASE(passes_beside_the_writer) {
    while (!writer_started.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A report output that fails at the first result line.
class failing_at_a_result : public std::stringbuf {
protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        if (std::string_view(text, static_cast<std::size_t>(count)).find("passes_beside_the_writer") !=
            std::string_view::npos)
            failed_ = true;
        return failed_ ? 0 : std::stringbuf::xsputn(text, count);
    }
    int_type overflow(int_type ch) override { return failed_ ? traits_type::eof() : std::stringbuf::overflow(ch); }

private:
    bool failed_ = false;
};

// Each run in a fork of its own: one whose capture waits for ever on the
// writer's printf is found hung, killed and reaped, and the test fails
// rather than hangs. The test's process starts no thread of its own, so
// that a fork of it may start those a run needs.
TEST(capture_end, a_run_that_stops_under_a_case_writing_to_stdout_returns) {
    // Run after run: the moment the capture ends at falls elsewhere in the
    // writer's printf each time.
    for (int run = 0; run < 20; ++run) {
        const auto end = test_support::in_fork([](int report) {
            const auto fail = [report](const std::string& message) {
                (void)!::write(report, message.data(), message.size());
                ::_exit(1);
            };
            // Once the capture ends, the writer's bytes go to descriptor 1
            // itself: here, nowhere, with what the test's process had not
            // written yet, which is the test's to write.
            const int nowhere = ::open("/dev/null", O_WRONLY);
            if (nowhere < 0 || ::dup2(nowhere, STDOUT_FILENO) < 0) fail("cannot send stdout nowhere");
            std::fflush(stdout);
            failing_at_a_result buffer;
            std::ostream out(&buffer);
            std::ostringstream err;
            const harness::case_descriptor* const table[] = {&writes_until_told_case, &passes_beside_the_writer_case};
            const std::vector<std::string> arguments{"suite", "--test-threads", "2"};
            const int status = harness::run(table, arguments, harness_test::environment_of({}), out, err);
            if (status != 101) fail("status " + std::to_string(status) + "\n" + err.str());
            // The writer, left running, gets out of its printf and ends.
            stop_writing = true;
            while (!writer_done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::fflush(stdout);
            ::_exit(0);
        });
        ASSERT_TRUE(test_support::exited_with(end, 0))
            << "run " << run << " ended with wait status " << end.status << ": " << end.said;
    }
}

}  // namespace
