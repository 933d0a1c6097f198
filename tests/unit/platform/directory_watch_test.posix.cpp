// The directory watch losing its directory. POSIX only: wine does not
// signal a change notification when its directory is deleted.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "platform/directory_watch.hpp"
#include "platform/temp_dir.hpp"
#include "platform/wakeup.hpp"

namespace fs = std::filesystem;

namespace {

// Far beyond what an arrival takes to be noticed, and short enough that a
// watch that notices nothing fails the test rather than hanging it: a wait
// that returns "changed" was ended by the watch, not by its timeout.
constexpr std::chrono::milliseconds far_away = std::chrono::seconds(60);

void write_file(const fs::path& path) {
    std::ofstream(path, std::ios::binary) << "x";
}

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
