#pragma once
// A file name that a lossy or narrow conversion would change: on POSIX a
// byte that is not UTF-8, on Windows characters that no ANSI code page
// holds together.

#include <filesystem>
#include <string>

namespace harness_test {

struct odd_name {
    // As a variable or an argument carries it.
    std::string text;
    // As the platform holds it.
    std::filesystem::path native;
};

odd_name odd_file_name();

}  // namespace harness_test
