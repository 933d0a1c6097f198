/*
 * Creates missing directories with the standard library, leaving their access rights as the system
 * sets them.
 */
#include "platform/private_directories.hpp"

namespace platform {

void make_private(const std::filesystem::path&) noexcept {}

std::error_code create_private_directories(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    return error;
}

}  // namespace platform
