#include "platform/file_lock.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/text.hpp"

namespace platform {

file_lock::file_lock(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw std::system_error(errno, std::system_category(), "cannot open " + lossy_path_text(file));
    // flock locks belong to the open file description, so the lock is this
    // object's and goes when the descriptor is closed, or the process ends.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::system_category(), "cannot lock " + lossy_path_text(file));
    }
    native_ = fd;
}

file_lock::~file_lock() {
    ::close(static_cast<int>(native_));
}

}  // namespace platform
