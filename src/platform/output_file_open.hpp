#pragma once
// The one step of opening an output file that differs between systems.

#include <cstdio>
#include <filesystem>

#include "platform/output_file.hpp"

namespace platform::detail {

// Opens `path` in binary mode for writing with `mode`, not inherited by
// any program started later; null with errno set when it cannot.
std::FILE* open_uninherited(const std::filesystem::path& path, output_mode mode) noexcept;

}  // namespace platform::detail
