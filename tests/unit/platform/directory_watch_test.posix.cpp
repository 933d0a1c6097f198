// The directory watch losing its directory (inotify's queue overflowing
// is a test of tests/system: it lowers a kernel limit).

#include <gtest/gtest.h>

#include "directory_watch_test_support.hpp"

namespace {

TEST(directory_watch_posix, a_deleted_directory_ends_the_watch_and_a_new_one_is_watched_again) {
    directory_watch_test::check_a_deleted_directory_ends_the_watch_and_a_new_one_is_watched();
}

}  // namespace
