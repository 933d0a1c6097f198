// Output files: what each mode keeps of an existing file, what a new file
// refuses to open, and why one could not be opened, in the C library's
// words.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/output_file.hpp"
#include "platform/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// Reads in binary so that line ends compare byte for byte. A file that cannot be opened reads as
// an empty string, not as an error.
std::string content_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct mode_case {
    const char* label;
    platform::output_mode mode;
    const char* held;  // null: no file yet
    const char* after;
};

class output_file_modes : public testing::TestWithParam<mode_case> {};

TEST_P(output_file_modes, keep_or_drop_what_the_file_held) {
    const auto scratch = platform::temp_dir::create();
    const fs::path path = scratch.path() / "report";
    // The temporary stream closes at the end of the statement, so the old content is in the file
    // before output_file opens it.
    if (GetParam().held != nullptr) std::ofstream(path, std::ios::binary) << GetParam().held;
    platform::output_file file(path, GetParam().mode, "cannot create the report");
    file.stream() << "new\n";
    // Closed before the file is read back, since text still buffered in the stream would be
    // missing from it.
    EXPECT_TRUE(file.close());
    EXPECT_EQ(content_of(path), GetParam().after);
}

// In truncate_longer the old text has 24 bytes and the new one 4, so a file overwritten but not
// cut would show a 20-byte tail. The label becomes part of the test's name, so it must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    all, output_file_modes,
    testing::Values(mode_case{"truncate_new", platform::output_mode::truncate, nullptr, "new\n"},
                    mode_case{"truncate_longer", platform::output_mode::truncate, "an older, longer report\n", "new\n"},
                    mode_case{"append_new", platform::output_mode::append, nullptr, "new\n"},
                    mode_case{"append_existing", platform::output_mode::append, "old\n", "old\nnew\n"},
                    mode_case{"create_new", platform::output_mode::create_new, nullptr, "new\n"}),
    [](const testing::TestParamInfo<mode_case>& info) { return std::string(info.param.label); });

// Whatever has the name already stays as it was, and so does what a link
// there points at: a file, a link to a file outside, a link to nothing
// (whose target must not be made), a directory.
TEST(output_file, made_new_never_opens_a_name_that_is_taken) {
    const auto scratch = platform::temp_dir::create();
    const fs::path inside = scratch.path() / "shared";
    const fs::path outside = scratch.path() / "elsewhere";
    fs::create_directories(inside);
    fs::create_directories(outside);
    std::ofstream(inside / "written by a case", std::ios::binary) << "the case's own\n";
    std::ofstream(outside / "victim", std::ios::binary) << "not the report's\n";
    fs::create_directory(inside / "a directory");
    std::vector<std::string> taken{"written by a case", "a directory"};
    std::error_code link_error;
    fs::create_symlink(outside / "victim", inside / "link to a file", link_error);
    // Tried only if the first link was made, so link_error keeps the first failure, and the link
    // names join the list only when both links exist.
    if (!link_error) fs::create_symlink(outside / "not there", inside / "dangling link", link_error);
    if (!link_error) taken.insert(taken.end(), {"link to a file", "dangling link"});

    for (const std::string& name : taken) {
        try {
            // The constructor is expected to throw, so the write runs only if a taken name was
            // opened; it would then change the content compared after the loop.
            platform::output_file(inside / name, platform::output_mode::create_new, "cannot create the report").stream()
                << "the report\n";
            // Unlike FAIL, this does not return, so the remaining names are still tried.
            ADD_FAILURE() << "opened " << name;
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::errc::file_exists) << name << ": " << error.what();
        }
    }
    EXPECT_EQ(content_of(inside / "written by a case"), "the case's own\n");
    EXPECT_EQ(content_of(outside / "victim"), "not the report's\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "not there")));
    // Skipping returns from the test, so it comes after the checks that hold without links.
    if (link_error)
        GTEST_SKIP() << "no symbolic links here (" << link_error.message()
                     << "): only a file and a directory were tried";
    // The links themselves must remain, not be replaced by regular files.
    EXPECT_TRUE(fs::is_symlink(inside / "link to a file"));
    EXPECT_TRUE(fs::is_symlink(inside / "dangling link"));
}

TEST(output_file, that_cannot_be_opened_is_named_with_the_reason) {
    const auto scratch = platform::temp_dir::create();
    try {
        // Truncate mode may make the file but not its parent directory, which is never created
        // here.
        platform::output_file(scratch.path() / "missing" / "report", platform::output_mode::truncate,
                              "cannot create the report");
        FAIL() << "opened a file in a missing directory";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        // The expected reason is taken from the error's own code, so the check does not depend on
        // the platform's wording.
        EXPECT_EQ(std::string(error.what()), "cannot create the report: " + error.code().message());
    }
}

}  // namespace
