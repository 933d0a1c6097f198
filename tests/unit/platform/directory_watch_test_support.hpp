#pragma once
// What the directory watch tests share.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/directory_watch.hpp"
#include "platform/temp_dir.hpp"
#include "platform/wakeup.hpp"

namespace directory_watch_test {

// Far beyond what an arrival takes to be noticed, and short enough that a
// watch that notices nothing fails the test rather than hanging it: a wait
// that returns "changed" was ended by the watch, not by its timeout.
constexpr std::chrono::milliseconds far_away = std::chrono::seconds(60);

inline void write_file(const std::filesystem::path& path) {
    std::ofstream(path, std::ios::binary) << "x";
}

// The watched directory taken away by `take_away` (which may also make a
// new one in its place), then made anew if it was not: the watch ends, the
// next wait sets it up again, and from then on an arrival wakes it. The
// loss needs no waiting for: inotify queues it as the directory goes, and
// on Windows, where the notification may signal nothing or keep the
// directory pending deletion, the wait itself looks at what it watches.
template <class TakeAway>
void check_the_watch_ends_and_follows_the_directory_made_anew(TakeAway take_away) {
    namespace fs = std::filesystem;
    const auto scratch = platform::temp_dir::create();
    const fs::path watched = scratch.path() / "watched";
    fs::create_directory(watched);
    const platform::wakeup wake;
    platform::directory_watch watch(watched);
    ASSERT_TRUE(watch.watching());

    take_away(watched);
    EXPECT_EQ(watch.wait(std::chrono::milliseconds(0), wake), platform::watch_wait_end::changed);
    EXPECT_FALSE(watch.watching());

    fs::create_directory(watched);
    EXPECT_EQ(watch.wait(far_away, wake), platform::watch_wait_end::changed);
    ASSERT_TRUE(watch.watching());
    write_file(scratch.path() / "outside");
    fs::rename(scratch.path() / "outside", watched / "arrived");
    EXPECT_EQ(watch.wait(far_away, wake), platform::watch_wait_end::changed);
    // What the old watch left queued (its IN_IGNORED) ends nothing now.
    EXPECT_TRUE(watch.watching());
}

inline void check_a_deleted_directory_ends_the_watch_and_a_new_one_is_watched() {
    check_the_watch_ends_and_follows_the_directory_made_anew(
        [](const std::filesystem::path& watched) { std::filesystem::remove(watched); });
}

}  // namespace directory_watch_test
