// A file of its own, holding nothing else: the send benchmark's
// bench/unsynced_disk.cpp takes its place by link order, and anything kiv
// needed from here would pull it back in and fail that link on two
// definitions.
#include "platform/disk_sync.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "unique_fd.hpp"

namespace platform {
namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

}  // namespace

std::error_code sync_file(const owned_file& file) {
    while (::fsync(static_cast<int>(file.native())) != 0) {
        if (errno != EINTR) return last_error();
    }
    return {};
}

std::error_code sync_directory(const std::filesystem::path& directory) {
    const detail::unique_fd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return last_error();
    while (::fsync(fd.get()) != 0) {
        // Some file systems cannot sync a directory; their renames are as
        // durable as they get.
        if (errno == EINVAL || errno == EROFS) return {};
        if (errno != EINTR) return last_error();
    }
    return {};
}

}  // namespace platform
