#include "platform/descriptor_capture.hpp"

#include "child_programs.hpp"
#include "platform/temp_dir.hpp"
#include "platform/text.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// For its lifetime, descriptors 1 and 2 lead into files of the test's own,
// which stand for the terminal a suite was started on. gtest reports
// through descriptor 1 too: nothing is asserted until it is given back.
class standard_descriptors_into_files {
public:
    explicit standard_descriptors_into_files(const std::filesystem::path& directory)
        : output_(directory / "output"), error_(directory / "error") {
        std::fflush(stdout);
        point(STDOUT_FILENO, output_, saved_output_);
        point(STDERR_FILENO, error_, saved_error_);
    }
    ~standard_descriptors_into_files() {
        std::fflush(stdout);
        ::dup2(saved_output_, STDOUT_FILENO);
        ::dup2(saved_error_, STDERR_FILENO);
        ::close(saved_output_);
        ::close(saved_error_);
    }

    std::string output() const { return content(output_); }
    std::string error() const { return content(error_); }

private:
    static void point(int descriptor, const std::filesystem::path& file, int& saved) {
        saved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
        const int opened = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(opened, descriptor);
        ::close(opened);
    }
    static std::string content(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path output_;
    std::filesystem::path error_;
    int saved_output_ = -1;
    int saved_error_ = -1;
};

std::set<int> open_descriptors() {
    std::set<int> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        open.insert(std::stoi(entry.path().filename().string()));
    return open;
}

// Every way a process and the programs it starts reach 1 and 2 comes back
// in write order, the process's own writes go past the pipe, and afterwards
// 1 and 2 are what they were, with nothing of the capture left open. The
// program started through the shell inherits the pipe and nothing else of
// it: the descriptors the capture keeps are close-on-exec.
TEST(descriptor_capture, takes_what_reaches_1_and_2_in_order_and_writes_past_it) {
    const auto scratch = platform::temp_dir::create();
    std::error_code report_written;
    std::error_code diagnostic_written;
    bool waited = false;
    std::string taken;
    int probe_status = -1;
    bool waited_once_stopped = true;
    std::set<int> open_before;
    std::set<int> open_after;
    std::string probed;
    std::string original_output;
    std::string original_error;
    {
        standard_descriptors_into_files files(scratch.path());
        open_before = open_descriptors();
        {
            platform::descriptor_capture capture;
            // What the capture opened, as a started program sees it.
            std::string probe = platform::lossy_path_text(child_program("probe_handles"));
            for (const int fd : open_descriptors()) {
                if (open_before.count(fd) != 0) continue;
                probe += " " + std::to_string(fd);
                probed += std::to_string(fd) + " closed\n";
            }
            [[maybe_unused]] auto wrote = ::write(STDOUT_FILENO, "one\n", 4);
            std::printf("two\n");  // unbuffered while captured: no flush needed
            wrote = ::write(STDERR_FILENO, "three\n", 6);
            probe_status = std::system(probe.c_str());
            report_written = capture.write_original(platform::original_stream::output, "report\n");
            diagnostic_written = capture.write_original(platform::original_stream::error, "diagnostic\n");
            waited = capture.wait_for_bytes();
            taken = capture.take_pending();
            capture.restore();
            std::printf("after\n");
            std::fflush(stdout);
            capture.stop_waiting();
            waited_once_stopped = capture.wait_for_bytes();
        }
        open_after = open_descriptors();
        original_output = files.output();
        original_error = files.error();
    }
    EXPECT_FALSE(report_written);
    EXPECT_FALSE(diagnostic_written);
    EXPECT_TRUE(waited);
    EXPECT_FALSE(waited_once_stopped);
    EXPECT_EQ(probe_status, 0);
    EXPECT_NE(probed, "");
    EXPECT_EQ(taken, "one\ntwo\nthree\n" + probed);
    EXPECT_EQ(original_output, "report\nafter\n");
    EXPECT_EQ(original_error, "diagnostic\n");
    EXPECT_EQ(open_after, open_before);
}

}  // namespace
