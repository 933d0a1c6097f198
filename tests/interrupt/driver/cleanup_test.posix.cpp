// The interrupt's cleanup itself, in a process of its own (the cleanup
// closes the process for good): a directory that a child is still filling
// when the cleanup begins is gone once the cleanup returns, because the
// child is stopped before the directory is removed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/interrupt.hpp"
#include "platform/process.hpp"
#include "platform/self.hpp"
#include "platform/temp_dir.hpp"
#include "platform/text.hpp"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void clean_up_while_a_child_writes() {
    platform::end_cleanly_on_interrupt();
    const auto directory = platform::temp_dir::create();
    platform::process_command command;
    command.program =
        platform::current_executable_path().parent_path() / ("child_write_files" HANDOFF_EXECUTABLE_SUFFIX);
    command.arguments = {platform::lossy_path_text(directory.path())};
    std::thread writer([&] {
        try {
            platform::run_captured(command);
        } catch (...) {}
    });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code error;
    while (!fs::exists(directory.path() / "started", error) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    platform::clean_up_now();
    const bool gone = !fs::exists(directory.path(), error) && !error;
    writer.join();
    std::fprintf(stderr, "%s\n", gone ? "gone" : "still there");
    std::_Exit(gone ? 0 : 1);
}

TEST(interrupt_cleanup, removes_a_directory_still_being_written) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(clean_up_while_a_child_writes(), testing::ExitedWithCode(0), "gone");
}

}  // namespace
