// The directory watch losing its directory on Windows. wine cannot show
// it: there a directory deleted while the watch holds it stays, with
// nothing to tell that it is pending deletion, until the watch lets go (as
// a deleted file's name does), so the case is skipped under wine, saying so.

#include <gtest/gtest.h>

#include <windows.h>

#include "directory_watch_test_support.hpp"

namespace {

bool running_under_wine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(directory_watch_windows, a_deleted_directory_ends_the_watch_and_a_new_one_is_watched_again) {
    if (running_under_wine()) {
        GTEST_SKIP() << "wine keeps a deleted directory, with no pending deletion to see, until the watch's "
                        "handle closes";
    }
    directory_watch_test::check_a_deleted_directory_ends_the_watch_and_a_new_one_is_watched();
}

}  // namespace
