// What a case writes to descriptor 1 while a run captures it, through the
// thread that drains the pipe: a run starts that thread only once bytes
// wait in the pipe, and ends it with the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "execution/capture.hpp"
#include "harness/case.hpp"
#include "run_in_process.hpp"

namespace {

// What the floods of a run wrote, for the test to count in the output.
std::size_t flood_bytes = 0;

// Far more than the pipe holds, in writes a pipe takes whole, for a tenth
// of a second: the run looks at its pipe several times meanwhile, while
// bytes wait there and the drain runs.
HARNESS_CASE(floods_descriptor_1) {
    const std::string chunk(64 << 10, 'z');
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < until) flood_bytes += std::fwrite(chunk.data(), 1, chunk.size(), stdout);
}

// The bytes a run's outputs kept, and those they say were left out.
std::size_t kept_and_left_out(const std::string& out, char byte) {
    std::size_t total = static_cast<std::size_t>(std::count(out.begin(), out.end(), byte));
    const std::regex left_out(R"(\[\.\.\. (\d+) bytes of output left out \.\.\.\])");
    for (auto line = std::sregex_iterator(out.begin(), out.end(), left_out); line != std::sregex_iterator(); ++line)
        total += std::stoull((*line)[1].str());
    return total;
}

// Run after run in one process, and round after round in one run (each
// round schedules anew), the drain starts once and ends with its run, and
// every byte is in the case's output or counted in the line that says how
// many were left out.
TEST(captured_pipe, a_flood_through_descriptor_1_is_captured_whole_run_after_run) {
    const struct {
        const char* runs;
        std::map<std::string, std::string> variables;
    } rows[] = {{"first run", {}}, {"second run", {}}, {"a run of three rounds", {{"HARNESS_REPEAT", "3"}}}};
    for (const auto& row : rows) {
        flood_bytes = 0;
        const auto result = harness_test::run_cases({&floods_descriptor_1_case}, {"--show-output"}, row.variables);
        EXPECT_EQ(result.status, 0) << row.runs << ": " << result.err;
        EXPECT_EQ(kept_and_left_out(result.out, 'z'), flood_bytes) << row.runs;
    }
}

#if !defined(_WIN32)
// Bytes the C library still holds when a capture ends (a thread a case
// left behind gave stdout a buffer of its own) are pushed into the pipe as
// it ends: more than the pipe holds, with nothing draining it yet, must
// not leave that push waiting for ever.
TEST(captured_pipe, more_than_the_pipe_holds_left_in_stdout_is_pushed_out_as_the_capture_ends) {
    // With no case running they go to standard error: here, nowhere.
    const int saved_error = ::dup(STDERR_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(saved_error, 0);
    ASSERT_GE(nowhere, 0);
    ::dup2(nowhere, STDERR_FILENO);
    {
        const harness::run_descriptor_capture capture(true);
        static char buffer[8 << 20];
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
        const std::string block(1 << 20, 'q');
        for (int count = 0; count < 3; ++count) std::fwrite(block.data(), 1, block.size(), stdout);
    }
    ::dup2(saved_error, STDERR_FILENO);
    ::close(saved_error);
    ::close(nowhere);
    SUCCEED();
}
#endif

}  // namespace
