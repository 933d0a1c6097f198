#include "platform/file_copy.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "platform/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// An existing target keeps its own mode through open(O_CREAT); the copy of
// a program must be startable all the same.
TEST(copy_file, gives_an_existing_target_the_source_mode) {
    const auto dir = platform::temp_dir::create();
    std::ofstream(dir.path() / "program") << "#!/bin/sh\n";
    std::ofstream(dir.path() / "copy") << "old";
    ASSERT_EQ(::chmod((dir.path() / "program").c_str(), 0751), 0);
    ASSERT_EQ(::chmod((dir.path() / "copy").c_str(), 0600), 0);
    platform::copy_file(dir.path() / "program", dir.path() / "copy");
    EXPECT_EQ(mode_of(dir.path() / "copy"), 0751);
}

}  // namespace
