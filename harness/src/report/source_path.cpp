/*
 * Turns each '/' of a compiled path into the platform's preferred separator; on POSIX nothing
 * changes.
 */
#include "report/source_path.hpp"

#include <algorithm>
#include <filesystem>

namespace harness {

std::string display_source_path(std::string_view compiled_path) {
    std::string path(compiled_path);
    std::replace(path.begin(), path.end(), '/', static_cast<char>(std::filesystem::path::preferred_separator));
    return path;
}

}  // namespace harness
