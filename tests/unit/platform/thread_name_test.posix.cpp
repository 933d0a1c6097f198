/*
 * Checks the name the system holds for a thread by reading it back from inside that thread.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "platform/thread.hpp"

namespace {

// Linux keeps at most 15 bytes of a thread's name.
TEST(thread, os_name_is_the_truncated_case_name) {
    std::string seen;
    auto thread = platform::start_thread(256 * 1024, [&] {
        platform::set_current_thread_name("handoff_child_env_bypasses_duplicate_guard");
        // Room for 15 bytes and the terminating zero.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        seen = name;
    });
    thread.join();
    EXPECT_EQ(seen, "handoff_child_e");
}

}  // namespace
