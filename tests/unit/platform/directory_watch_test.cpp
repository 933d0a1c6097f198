// The directory watch on its own: arrivals wake a wait long before its
// timeout, and a directory moved away ends the watch on its name.

#include <gtest/gtest.h>

#include "directory_watch_test_support.hpp"
#include "platform/directory_watch.hpp"
#include "platform/temp_dir.hpp"
#include "platform/wakeup.hpp"

namespace fs = std::filesystem;

namespace {

using directory_watch_test::far_away;
using directory_watch_test::write_file;

TEST(directory_watch, a_file_renamed_into_the_directory_wakes_the_wait) {
    const auto scratch = platform::temp_dir::create();
    const fs::path watched = scratch.path() / "watched";
    fs::create_directory(watched);
    write_file(scratch.path() / "outside");
    const platform::wakeup wake;
    platform::directory_watch watch(watched);
    ASSERT_TRUE(watch.watching());

    fs::rename(scratch.path() / "outside", watched / "arrived");
    EXPECT_EQ(watch.wait(far_away, wake), platform::watch_wait_end::changed);
    EXPECT_TRUE(watch.watching());
}

// The directory moved away and another made under its name (mv inbox
// inbox.old, then a send makes a new inbox): the watch follows the name.
// inotify reports the move; on Windows the wait sees that the name now
// holds another directory.
TEST(directory_watch, a_directory_moved_away_and_made_anew_is_watched_anew) {
    directory_watch_test::check_the_watch_ends_and_follows_the_directory_made_anew([](const fs::path& watched) {
        fs::rename(watched, watched.parent_path() / "moved");
        fs::create_directory(watched);
    });
}

TEST(directory_watch, a_raised_wakeup_ends_the_wait) {
    const auto scratch = platform::temp_dir::create();
    const platform::wakeup wake;
    platform::directory_watch watch(scratch.path());
    wake.raise();
    EXPECT_EQ(watch.wait(far_away, wake), platform::watch_wait_end::woken);
}

}  // namespace
