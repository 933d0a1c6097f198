// What only POSIX shows of owned files: permissions whatever the umask,
// links never followed, and content that grows past what its size said.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/file_names.hpp"
#include "platform/owned_file.hpp"
#include "platform/private_directories.hpp"
#include "platform/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

mode_t permissions(const fs::path& path) {
    struct stat facts {};
    EXPECT_EQ(::lstat(path.c_str(), &facts), 0) << path;
    return facts.st_mode & 07777;
}

TEST(owned_file_posix, new_files_and_directories_are_private_whatever_the_umask) {
    const auto scratch = platform::temp_dir::create();
    const mode_t previous = ::umask(0);
    const fs::path nested = scratch.path() / "a" / "b";
    const auto made = platform::create_private_directories(nested);
    auto created = platform::create_new_locked(nested / "file");
    ::umask(previous);
    ASSERT_FALSE(made);
    ASSERT_EQ(created.outcome, platform::open_outcome::opened);
    EXPECT_EQ(permissions(scratch.path() / "a"), 0700u);
    EXPECT_EQ(permissions(nested), 0700u);
    EXPECT_EQ(permissions(nested / "file"), 0600u);

    ASSERT_EQ(::chmod(nested.c_str(), 0755), 0);
    platform::make_private(nested);
    EXPECT_EQ(permissions(nested), 0700u);
}

TEST(owned_file_posix, a_link_is_foreign_and_never_followed) {
    const auto scratch = platform::temp_dir::create();
    fs::create_symlink("/etc/hostname", scratch.path() / "link");
    EXPECT_EQ(platform::open_existing(scratch.path() / "link", false).outcome, platform::open_outcome::foreign);
    ASSERT_EQ(::mkfifo((scratch.path() / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(platform::open_existing(scratch.path() / "fifo", false).outcome, platform::open_outcome::foreign);
}

// Linux: a /proc file's size reads 0 and its content shows only while it
// is read, as a file another process is still writing shows more than its
// size said; the limit holds for what is read too.
TEST(owned_file_posix, the_limit_holds_for_content_beyond_the_size_it_showed) {
    const fs::path file = "/proc/self/cmdline";
    std::ifstream in(file, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(content.empty());
    EXPECT_EQ(platform::read_regular_file(file, content.size()), content);
    EXPECT_EQ(platform::read_regular_file(file, content.size() - 1), std::nullopt);
}

// POSIX only: wine keeps a deleted file's name until its last handle
// closes, without reporting the pending delete.
TEST(owned_file_posix, a_file_removed_by_another_is_no_longer_named) {
    const auto scratch = platform::temp_dir::create();
    const fs::path file = scratch.path() / "file";
    auto created = platform::create_new_locked(file);
    ASSERT_EQ(created.outcome, platform::open_outcome::opened);
    EXPECT_TRUE(created.file.still_named(file));
    ASSERT_FALSE(platform::remove_file(file));
    EXPECT_FALSE(created.file.still_named(file));
}

}  // namespace
