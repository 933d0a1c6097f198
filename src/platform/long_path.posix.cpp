/*
 * Hands paths back unchanged, as POSIX has no extended-length prefix to add.
 */
#include "platform/long_path.hpp"

namespace platform {

std::filesystem::path extended_length_path(const std::filesystem::path& path) {
    return path;
}

std::filesystem::path long_path_root(const std::filesystem::path& path) {
    return path;
}

}  // namespace platform
