// The interrupt's cleanup itself, in a process of its own (the cleanup
// closes the process for good): a directory that a child is still filling
// when the cleanup begins goes at the first removal, because the child is
// stopped before; retries are for what a case thread writes afterwards.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "child_group.hpp"
#include "cleanup_registry.hpp"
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
    const auto outcome = platform::detail::close_and_clean([] { platform::detail::signal_children(SIGKILL); });
    const bool gone = !fs::exists(directory.path(), error);
    writer.join();
    std::fprintf(stderr, "directories %zu, retries %zu, %s\n", outcome.directories, outcome.retries,
                 gone ? "gone" : "still there");
    std::_Exit(gone && outcome.directories == 1 && outcome.retries == 0 ? 0 : 1);
}

TEST(interrupt_cleanup, removes_a_directory_still_being_written_without_retrying) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(clean_up_while_a_child_writes(), testing::ExitedWithCode(0), "directories 1, retries 0, gone");
}

}  // namespace
