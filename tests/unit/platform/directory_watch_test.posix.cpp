// The directory watch losing its directory. POSIX only: wine does not
// signal a change notification when its directory is deleted.

#include <gtest/gtest.h>

#include "directory_watch_test_support.hpp"
#include "platform/directory_watch.hpp"
#include "platform/temp_dir.hpp"
#include "platform/wakeup.hpp"

namespace fs = std::filesystem;

namespace {

using directory_watch_test::far_away;
using directory_watch_test::write_file;

TEST(directory_watch_posix, a_deleted_directory_ends_the_watch_and_a_new_one_is_watched_again) {
    const auto scratch = platform::temp_dir::create();
    const fs::path watched = scratch.path() / "watched";
    fs::create_directory(watched);
    const platform::wakeup wake;
    platform::directory_watch watch(watched);
    ASSERT_TRUE(watch.watching());

    fs::remove(watched);
    EXPECT_EQ(watch.wait(far_away, wake), platform::watch_wait_end::changed);
    EXPECT_FALSE(watch.watching());

    // Made anew: the next wait sets the watch up again, and from then on
    // an arrival wakes it.
    fs::create_directory(watched);
    EXPECT_EQ(watch.wait(far_away, wake), platform::watch_wait_end::changed);
    ASSERT_TRUE(watch.watching());
    write_file(scratch.path() / "outside");
    fs::rename(scratch.path() / "outside", watched / "arrived");
    EXPECT_EQ(watch.wait(far_away, wake), platform::watch_wait_end::changed);
}

}  // namespace
