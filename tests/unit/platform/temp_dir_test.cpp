#include "platform/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "scoped_environment.hpp"

namespace {

namespace fs = std::filesystem;

// Compared as text: the temp directory path may end in a separator.
fs::path as_directory(const fs::path& path) {
    return (path / "").lexically_normal();
}

void fill(const fs::path& dir) {
    fs::create_directories(dir / "sub" / "deeper");
    std::ofstream(dir / "sub" / "deeper" / "file.txt") << "content";
    std::ofstream(dir / "top.txt") << "content";
}

TEST(temp_dir, creates_distinct_empty_directories_under_the_temporary_root) {
    const auto first = platform::temp_dir::create();
    const auto second = platform::temp_dir::create();
    EXPECT_NE(first.path(), second.path());
    for (const auto* dir : {&first, &second}) {
        EXPECT_TRUE(fs::is_directory(dir->path()));
        EXPECT_TRUE(fs::is_empty(dir->path()));
        EXPECT_EQ(as_directory(dir->path().parent_path()), as_directory(platform::temporary_root()));
    }
}

// A test runner's TEST_TMPDIR is the root when it names a directory. Unset
// or empty it names none: an empty root would put every directory relative
// to the working directory, wherever that is.
TEST(temporary_root, is_test_tmpdir_when_it_names_a_directory_else_the_systems) {
    const auto runner_directory = platform::temp_dir::create();
    const fs::path system_directory = fs::temp_directory_path();
    const struct {
        const char* label;
        std::optional<fs::path> test_tmpdir;
        fs::path root;
    } cases[] = {
        {"unset", std::nullopt, system_directory},
        {"empty", fs::path(), system_directory},
        {"a directory", runner_directory.path(), runner_directory.path()},
    };
    for (const auto& tested : cases) {
        SCOPED_TRACE(tested.label);
        const scoped_environment_variable test_tmpdir("TEST_TMPDIR", tested.test_tmpdir);
        EXPECT_EQ(as_directory(platform::temporary_root()), as_directory(tested.root));
        const auto dir = platform::temp_dir::create();
        EXPECT_EQ(as_directory(dir.path().parent_path()), as_directory(tested.root));
    }
}

TEST(temp_dir, tree_goes_on_destruction_and_on_release) {
    fs::path destroyed;
    {
        const auto dir = platform::temp_dir::create();
        destroyed = dir.path();
        fill(destroyed);
    }
    EXPECT_FALSE(fs::exists(destroyed));

    auto dir = platform::temp_dir::create();
    const fs::path released = dir.path();
    fill(released);
    dir.release();
    EXPECT_FALSE(fs::exists(released));
    EXPECT_TRUE(dir.path().empty());
    dir.release();  // nothing left to do
}

TEST(temp_dir, ownership_moves_with_the_handle) {
    auto source = platform::temp_dir::create();
    const fs::path moved_path = source.path();
    auto target = platform::temp_dir::create();
    const fs::path replaced_path = target.path();

    target = std::move(source);
    EXPECT_FALSE(fs::exists(replaced_path));  // the target's old directory went
    EXPECT_EQ(target.path(), moved_path);
    source.release();  // moved from: must not remove the moved directory
    EXPECT_TRUE(fs::exists(moved_path));

    platform::temp_dir constructed(std::move(target));
    target.release();
    EXPECT_TRUE(fs::exists(moved_path));
}

TEST(remove_tree, ignores_a_path_that_does_not_exist) {
    const auto dir = platform::temp_dir::create();
    platform::remove_tree(dir.path() / "missing" / "deeper");
    EXPECT_TRUE(fs::exists(dir.path()));
}

}  // namespace
