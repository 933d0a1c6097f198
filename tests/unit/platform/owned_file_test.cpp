// Files owned through their lock, and renames that never overwrite.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/disk_sync.hpp"
#include "platform/file_names.hpp"
#include "platform/owned_file.hpp"
#include "platform/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The inner block is the lock's lifetime: `created` owns the file, and leaving the block closes
// it, which is what lets the later open with a lock succeed.
TEST(owned_file, a_held_lock_is_seen_and_freed_with_its_holder) {
    const auto scratch = platform::temp_dir::create();
    const fs::path file = scratch.path() / "claimed";
    {
        auto created = platform::create_new_locked(file);
        ASSERT_EQ(created.outcome, platform::open_outcome::opened) << created.error.message();
        // These calls return an error code that is false on success, hence ASSERT_FALSE for a
        // write that worked.
        ASSERT_FALSE(created.file.write_all("content"));
        ASSERT_FALSE(platform::sync_file(created.file));
        // The holder is this same process, so the lock must belong to the open file and not to the
        // process, or the second open would be let through.
        EXPECT_EQ(platform::open_existing(file, /*lock=*/true).outcome, platform::open_outcome::held_elsewhere);
        // Readers that take no lock still read it.
        auto reader = platform::open_existing(file, /*lock=*/false);
        ASSERT_EQ(reader.outcome, platform::open_outcome::opened);
        std::string text;
        EXPECT_FALSE(reader.file.read_all(100, text));
        EXPECT_EQ(text, "content");
        // Creating never takes over an existing file, whether or not its lock is held; the error
        // says that the name is taken.
        EXPECT_EQ(platform::create_new_locked(file).error, std::errc::file_exists);
    }
    // The result is a temporary, so the lock taken here is gone again at the end of the statement.
    EXPECT_EQ(platform::open_existing(file, /*lock=*/true).outcome, platform::open_outcome::opened);
    EXPECT_EQ(platform::open_existing(scratch.path() / "missing", true).outcome, platform::open_outcome::missing);
    // A directory exists but is not a file that can be owned, so it is told apart from a missing
    // name.
    EXPECT_EQ(platform::open_existing(scratch.path(), true).outcome, platform::open_outcome::foreign);
}

// The limit is the largest size read whole: one byte more is refused.
TEST(owned_file, reads_whole_up_to_the_limit_and_refuses_one_byte_more) {
    const auto scratch = platform::temp_dir::create();
    // Limits one above, at and one below the 12 bytes of content, then the same edge at zero: an
    // empty file fits a limit of 0, a single byte does not.
    const struct {
        std::string content;
        std::uintmax_t limit;
        bool whole;
    } cases[] = {
        {"twelve bytes", 13, true},
        {"twelve bytes", 12, true},
        {"twelve bytes", 11, false},
        {"", 0, true},
        {"x", 0, false},
    };
    for (const auto& tested : cases) {
        SCOPED_TRACE(testing::Message() << tested.content.size() << " bytes, limit " << tested.limit);
        const fs::path file = scratch.path() / "file";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << tested.content;
        auto opened = platform::open_existing(file, /*lock=*/false);
        ASSERT_EQ(opened.outcome, platform::open_outcome::opened);
        // The text starts non-empty to show that read_all replaces it and does not append; for the
        // empty file it must come back empty.
        std::string text = "left over";
        const std::error_code error = opened.file.read_all(tested.limit, text);
        if (tested.whole) {
            EXPECT_FALSE(error) << error.message();
            EXPECT_EQ(text, tested.content);
        } else {
            EXPECT_EQ(error, std::errc::file_too_large);
        }
    }
}

TEST(owned_file, renaming_without_replacing_leaves_an_existing_target_alone) {
    const auto scratch = platform::temp_dir::create();
    const fs::path from = scratch.path() / "from";
    const fs::path to = scratch.path() / "to";
    std::ofstream(from, std::ios::binary) << "new";
    std::ofstream(to, std::ios::binary) << "old";
    EXPECT_EQ(platform::rename_without_replacing(from, to), std::errc::file_exists);
    EXPECT_EQ(read_whole(to), "old");
    EXPECT_EQ(read_whole(from), "new");

    // The target still exists here, yet the missing source is the error reported, not the existing
    // target.
    EXPECT_EQ(platform::rename_without_replacing(scratch.path() / "gone", to), std::errc::no_such_file_or_directory);
    ASSERT_FALSE(platform::rename_replacing(from, to));
    EXPECT_EQ(read_whole(to), "new");
    // The replacing rename has just freed the name `from`, so moving back without replacing finds
    // no target and succeeds.
    ASSERT_FALSE(platform::rename_without_replacing(to, from));
    EXPECT_EQ(read_whole(from), "new");
    EXPECT_FALSE(fs::exists(to));
}

}  // namespace
