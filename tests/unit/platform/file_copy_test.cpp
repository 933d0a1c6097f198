/*
 * Checks copying one file onto a path, by content and by failure. Each case works in its own
 * temporary directory and reads the result back as raw bytes, so a line-end translation or a
 * text-mode stop would show.
 */
#include "platform/file_copy.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/temp_dir.hpp"
#include "platform/text.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A longer file at the target must not leave its tail behind.
TEST(copy_file, replaces_a_longer_file_with_the_exact_bytes) {
    const auto dir = platform::temp_dir::create();
    // The length is given because the literal holds a NUL: without it the string would end after
    // "short", 5 bytes instead of 9.
    const std::string bytes("short\0\r\n\xFF", 9);
    std::ofstream(dir.path() / "from", std::ios::binary) << bytes;
    std::ofstream(dir.path() / "to", std::ios::binary) << std::string(100000, 'x');
    platform::copy_file(dir.path() / "from", dir.path() / "to");
    EXPECT_EQ(read_bytes(dir.path() / "to"), bytes);
}

TEST(copy_file, missing_source_is_a_system_error_naming_it) {
    const auto dir = platform::temp_dir::create();
    try {
        platform::copy_file(dir.path() / "absent", dir.path() / "to");
        FAIL() << "copied a missing file";
    } catch (const std::system_error& error) {
        EXPECT_NE(std::string(error.what()).find(platform::lossy_path_text(dir.path() / "absent")), std::string::npos)
            << error.what();
    }
    // A failed copy leaves no empty target behind, so the source has to be opened before the
    // target is created.
    EXPECT_FALSE(fs::exists(dir.path() / "to"));
}

}  // namespace
