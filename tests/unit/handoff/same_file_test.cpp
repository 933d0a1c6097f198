/*
 * Checks handoff::is_same_file, which tells whether two paths name one file system object. Paths
 * that are equal as written count as the same even when nothing exists there; otherwise the file
 * system has to resolve both, and a path it cannot resolve gives false. The tests create real
 * files in temporary directories or in a scratch_dir, then compare different spellings of them:
 * relative and absolute, with dots, through a symbolic link, and with Windows prefixes and letter
 * case.
 */
#include "handoff/same_file.hpp"

#include "handoff/path_equality.hpp"
#include "platform/self.hpp"
#include "platform/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A directory under the working directory, so that the same objects can be
// named by a relative path as well as an absolute one (a temporary
// directory may lie on another drive than the working directory).
class scratch_dir {
public:
    // The process id and the test name keep simultaneous runs apart. Process ids are reused, so a
    // tree left behind by an earlier run is removed before the directory is made.
    scratch_dir()
        : relative_("same_file_test_" + std::to_string(platform::current_process_id()) + "_" +
                    testing::UnitTest::GetInstance()->current_test_info()->name()) {
        platform::remove_tree(relative_);
        fs::create_directories(relative_);
    }
    // A copy would remove the same tree when destroyed, while the other object still uses it.
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    ~scratch_dir() { platform::remove_tree(fs::absolute(relative_)); }

    const fs::path& relative() const { return relative_; }
    fs::path absolute() const { return fs::absolute(relative_); }

private:
    fs::path relative_;
};

void write_file(const fs::path& path) {
    // The temporary stream closes at the end of this statement, so the byte is written out before
    // the file is used.
    std::ofstream(path, std::ios::binary) << "x";
    // A fatal failure here returns only from this helper; the calling test goes on.
    ASSERT_TRUE(fs::exists(path)) << path;
}

TEST(is_same_file, equal_as_written_is_true_without_the_file_system) {
    const fs::path p = "/some/path/kiv.exe";
    EXPECT_TRUE(handoff::is_same_file(p, p));
    // The directory does not exist, so true can come only from comparing the text: both spellings
    // reduce to no_such_dir/a/b.
    EXPECT_TRUE(handoff::is_same_file(fs::path("no_such_dir/a//b/"), fs::path("no_such_dir/a/./b")));
}

TEST(is_same_file, unresolvable_paths_are_false) {
    EXPECT_FALSE(handoff::is_same_file(fs::path("/nonexistent/a/kiv.exe"), fs::path("/nonexistent/b/kiv.exe")));

    const platform::temp_dir dir = platform::temp_dir::create();
    const fs::path existing = dir.path() / "kiv";
    write_file(existing);
    EXPECT_FALSE(handoff::is_same_file(existing, dir.path() / "missing"));
    EXPECT_FALSE(handoff::is_same_file(dir.path() / "missing", existing));
}

TEST(is_same_file, different_existing_files_are_false) {
    const platform::temp_dir dir = platform::temp_dir::create();
    write_file(dir.path() / "one");
    write_file(dir.path() / "two");
    EXPECT_FALSE(handoff::is_same_file(dir.path() / "one", dir.path() / "two"));
    EXPECT_FALSE(handoff::is_same_file(dir.path(), dir.path() / "one"));
}

TEST(is_same_file, relative_and_absolute_names_resolve_to_one_object) {
    const scratch_dir scratch;
    write_file(scratch.relative() / "kiv");
    fs::create_directories(scratch.relative() / "sub");

    EXPECT_TRUE(handoff::is_same_file(scratch.relative() / "kiv", scratch.absolute() / "kiv"));
    EXPECT_TRUE(handoff::is_same_file(scratch.relative() / "sub", scratch.absolute() / "sub"));
    // A leading "." and a ".." are not removed when paths are compared as written, so this pair
    // and the next depend on the file system. On POSIX, sub must exist for sub/.. to resolve.
    EXPECT_TRUE(handoff::is_same_file(fs::path(".") / scratch.relative() / "kiv", scratch.relative() / "kiv"));
    EXPECT_TRUE(handoff::is_same_file(scratch.relative() / "sub" / ".." / "kiv", scratch.relative() / "kiv"));
}

TEST(is_same_file, symbolic_link_and_target_are_the_same) {
    const platform::temp_dir dir = platform::temp_dir::create();
    const fs::path target = dir.path() / "kiv";
    write_file(target);
    std::error_code error;
    // Creating links can need a privilege on Windows. The error_code overload lets the test skip
    // there instead of throwing.
    fs::create_symlink(target, dir.path() / "link", error);
    if (error) GTEST_SKIP() << "cannot create symbolic links here: " << error.message();

    EXPECT_TRUE(handoff::is_same_file(dir.path() / "link", target));
    // With its target gone the link still exists but leads nowhere, so it can no longer be
    // resolved.
    fs::remove(target);
    EXPECT_FALSE(handoff::is_same_file(dir.path() / "link", target));
}

TEST(is_same_file, windows_spellings_of_one_file_resolve_alike) {
    if (handoff::native_path_rules != handoff::path_rules::windows) GTEST_SKIP() << "Windows path forms";

    const platform::temp_dir dir = platform::temp_dir::create();
    const fs::path file = dir.path() / "Kiv.exe";
    write_file(file);
    const fs::path absolute = fs::absolute(file);

    // Different prefix kinds never match as written; the file system decides.
    fs::path verbatim = R"(\\?\)";
    // += appends the text as it stands. The / operator would drop the prefix, because its right
    // side is an absolute path.
    verbatim += absolute.native();
    EXPECT_TRUE(handoff::is_same_file(verbatim, absolute));
    // Names compare exactly as written, but the file system folds case.
    EXPECT_TRUE(handoff::is_same_file(dir.path() / "KIV.EXE", file));
}

}  // namespace
