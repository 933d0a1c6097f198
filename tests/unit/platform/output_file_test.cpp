// Output files: what each mode keeps of an existing file, and why one
// could not be opened, in the C library's words.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/output_file.hpp"
#include "platform/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

std::string content_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One row of the table: what the file holds beforehand, the mode it is opened in, and what it must
// hold after "new\n" is written and the file closed.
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
    // A null `held` leaves the path absent, so those rows also show that either mode creates the
    // file.
    if (GetParam().held != nullptr) std::ofstream(path, std::ios::binary) << GetParam().held;
    platform::output_file file(path, GetParam().mode, "cannot create the report");
    file.stream() << "new\n";
    // Closing comes before reading back: until then the text may still sit in the stream's buffer.
    // The result also tells whether the writes succeeded.
    EXPECT_TRUE(file.close());
    EXPECT_EQ(content_of(path), GetParam().after);
}

// The truncate_longer row starts from 24 bytes and writes 4, so an old tail left in place would
// show. The label becomes part of the test's name, which gtest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    all, output_file_modes,
    testing::Values(mode_case{"truncate_new", platform::output_mode::truncate, nullptr, "new\n"},
                    mode_case{"truncate_longer", platform::output_mode::truncate, "an older, longer report\n", "new\n"},
                    mode_case{"append_new", platform::output_mode::append, nullptr, "new\n"},
                    mode_case{"append_existing", platform::output_mode::append, "old\n", "old\nnew\n"}),
    [](const testing::TestParamInfo<mode_case>& info) { return std::string(info.param.label); });

TEST(output_file, that_cannot_be_opened_is_named_with_the_reason) {
    const auto scratch = platform::temp_dir::create();
    try {
        platform::output_file(scratch.path() / "missing" / "report", platform::output_mode::truncate,
                              "cannot create the report");
        FAIL() << "opened a file in a missing directory";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        // The text is exactly the caller's words, a colon and the system's reason.
        EXPECT_EQ(std::string(error.what()), "cannot create the report: " + error.code().message());
    }
}

}  // namespace
