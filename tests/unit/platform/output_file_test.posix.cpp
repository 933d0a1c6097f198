// What only POSIX shows of output files: the descriptor is close-on-exec,
// and a write that fails is seen with its reason.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/output_file.hpp"
#include "platform/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// The descriptor flags of every descriptor open on `path`'s file.
std::vector<int> flags_of_descriptors_on(const fs::path& path) {
    struct stat file {};
    EXPECT_EQ(::stat(path.c_str(), &file), 0) << path;
    std::vector<int> flags;
    for (int fd = 0; fd < 1024; ++fd) {
        struct stat open {};
        if (::fstat(fd, &open) == 0 && open.st_dev == file.st_dev && open.st_ino == file.st_ino)
            flags.push_back(::fcntl(fd, F_GETFD));
    }
    return flags;
}

TEST(output_file_posix, is_close_on_exec_in_every_mode) {
    const auto scratch = platform::temp_dir::create();
    for (const auto mode :
         {platform::output_mode::truncate, platform::output_mode::append, platform::output_mode::create_new}) {
        const fs::path path = scratch.path() / std::to_string(static_cast<int>(mode));
        platform::output_file file(path, mode, "cannot create the report");
        EXPECT_EQ(flags_of_descriptors_on(path), std::vector<int>{FD_CLOEXEC}) << path;
    }
}

TEST(output_file_posix, a_failed_write_is_seen_with_its_reason) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    platform::output_file full("/dev/full", platform::output_mode::truncate, "cannot create the report");
    errno = 0;
    full.stream() << "lost" << std::flush;
    EXPECT_TRUE(full.stream().bad());
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(full.close());
}

}  // namespace
