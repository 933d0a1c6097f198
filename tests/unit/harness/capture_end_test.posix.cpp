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

TEST(capture_end, a_run_that_stops_under_a_case_writing_to_stdout_returns) {
    // Once the capture ends, the writer's bytes go to descriptor 1 itself:
    // here, nowhere.
    std::fflush(stdout);
    const int saved_output = ::dup(STDOUT_FILENO);
    const int saved_error = ::dup(STDERR_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(saved_output, 0);
    ASSERT_GE(saved_error, 0);
    ASSERT_GE(nowhere, 0);
    ::dup2(nowhere, STDOUT_FILENO);

    // Run after run: the moment the capture ends at falls elsewhere in the
    // writer's printf each time.
    for (int run = 0; run < 20; ++run) {
        writer_started = false;
        stop_writing = false;
        writer_done = false;
        std::atomic<bool> returned{false};
        int status = 0;
        std::thread runner([&] {
            failing_at_a_result buffer;
            std::ostream out(&buffer);
            std::ostringstream err;
            const harness::case_descriptor* const table[] = {&writes_until_told_case, &passes_beside_the_writer_case};
            const std::vector<std::string> arguments{"suite", "--test-threads", "2"};
            status = harness::run(table, arguments, harness_test::environment_of({}), out, err);
            returned = true;
        });
        // The deadline only keeps a hung run from hanging the whole test
        // executable; nothing here waits for it otherwise.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!returned.load() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!returned.load()) {
            // Past the C library's streams, whose locks a hung capture may
            // hold, and past descriptor 2, which may still lead into its pipe.
            const std::string message =
                "run " + std::to_string(run) + " never returned: its capture waits for a case's printf\n";
            (void)!::write(saved_error, message.data(), message.size());
            // Not abort: the hung run's handling of fatal endings is live.
            ::_exit(1);
        }
        runner.join();
        EXPECT_EQ(status, 101) << "run " << run;
        stop_writing = true;
        while (!writer_done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::fflush(stdout);
    ::dup2(saved_output, STDOUT_FILENO);
    ::close(saved_output);
    ::close(saved_error);
    ::close(nowhere);
}

}  // namespace
