/*
 * Checks that a started thread runs its body with the requested stack size, and that its handle
 * can be joined once and moved.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/thread.hpp"

namespace {

TEST(thread, runs_the_body_on_another_thread_with_a_large_stack) {
    const std::uint64_t own_id = platform::current_thread_id();
    std::uint64_t body_id = 0;
    std::atomic<bool> ran{false};
    auto thread = platform::start_thread(16 * 1024 * 1024, [&] {
        // More than the 2 MiB default stack, less than the one asked for.
        volatile char buffer[4 * 1024 * 1024];
        // Touching both ends makes the thread really use the 4 MiB; volatile keeps the compiler
        // from dropping the writes.
        buffer[0] = 1;
        buffer[sizeof buffer - 1] = 1;
        body_id = platform::current_thread_id();
        // A name over the system's limit must not disturb the thread.
        platform::set_current_thread_name("a name longer than fifteen bytes");
        ran = true;
    });
    ASSERT_TRUE(thread.joinable());
    // The join must come before body_id is read, as that variable is not atomic.
    thread.join();
    EXPECT_FALSE(thread.joinable());
    EXPECT_TRUE(ran.load());
    EXPECT_NE(body_id, 0u);
    EXPECT_NE(body_id, own_id);
}

TEST(thread, counts_at_least_one_available_processor) {
    EXPECT_GE(platform::available_processors(), 1u);
}

TEST(thread, a_moved_handle_owns_the_thread) {
    std::atomic<int> runs{0};
    platform::os_thread first = platform::start_thread(256 * 1024, [&] { ++runs; });
    platform::os_thread second = std::move(first);
    // After the move only the second handle may join the thread.
    EXPECT_FALSE(first.joinable());
    ASSERT_TRUE(second.joinable());
    second.join();
    EXPECT_EQ(runs.load(), 1);
}

}  // namespace
