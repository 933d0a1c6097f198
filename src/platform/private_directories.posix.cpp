/*
 * Creates missing directories from the outermost inward, each with owner-only access, stopping at
 * the first error.
 */
#include "platform/private_directories.hpp"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void make_private(const std::filesystem::path& directory) noexcept {
    struct stat facts {};
    // lstat does not follow a symlink, so a link's target keeps its mode.
    if (::lstat(directory.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode) || facts.st_uid != ::geteuid()) return;
    // Only the owner's bits stay: 0750 & 077 is 050, so 0750 becomes 0700.
    if ((facts.st_mode & 077) != 0) ::chmod(directory.c_str(), facts.st_mode & 0700);
}

std::error_code create_private_directories(const std::filesystem::path& directory) {
    struct stat facts {};
    if (::stat(directory.c_str(), &facts) == 0) {
        if (!S_ISDIR(facts.st_mode)) return std::make_error_code(std::errc::not_a_directory);
        return {};
    }
    if (directory.has_relative_path() && directory.parent_path() != directory) {
        if (const auto error = create_private_directories(directory.parent_path())) return error;
    }
    // Another process may have created it since the stat, so EEXIST passes.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
    make_private(directory);
    return {};
}

}  // namespace platform
