#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "output_file_open.hpp"

namespace platform::detail {

namespace {

// O_EXCL refuses any existing name, a link too (whether or not its target
// exists), so nothing but the new file is written; O_NOFOLLOW says the same
// again for systems that would follow a link despite O_EXCL.
std::FILE* create_new(const std::filesystem::path& path) noexcept {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        // A system that checks for the link before the name reports ELOOP:
        // the name is taken all the same.
        if (errno == ELOOP) errno = EEXIST;
        return nullptr;
    }
    std::FILE* const file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

}  // namespace

// "e" opens with O_CLOEXEC (glibc, the BSDs and POSIX.1-2024).
std::FILE* open_uninherited(const std::filesystem::path& path, output_mode mode) noexcept {
    switch (mode) {
        case output_mode::append:
            return std::fopen(path.c_str(), "abe");
        case output_mode::create_new:
            return create_new(path);
        case output_mode::truncate:
            break;
    }
    return std::fopen(path.c_str(), "wbe");
}

}  // namespace platform::detail
