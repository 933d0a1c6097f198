#pragma once
// What the directory watch tests share.

#include <chrono>
#include <filesystem>
#include <fstream>

namespace directory_watch_test {

// Far beyond what an arrival takes to be noticed, and short enough that a
// watch that notices nothing fails the test rather than hanging it: a wait
// that returns "changed" was ended by the watch, not by its timeout.
constexpr std::chrono::milliseconds far_away = std::chrono::seconds(60);

inline void write_file(const std::filesystem::path& path) {
    std::ofstream(path, std::ios::binary) << "x";
}

}  // namespace directory_watch_test
