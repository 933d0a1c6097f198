#include "platform/wakeup.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

wakeup::wakeup() {
    int fds[2];
    // Non-blocking: a raise from a signal handler must never wait, and a
    // full pipe already says "raised".
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::system_category(), "cannot create a pipe");
    }
    read_ = fds[0];
    write_ = fds[1];
}

wakeup::~wakeup() {
    ::close(static_cast<int>(read_));
    ::close(static_cast<int>(write_));
}

void wakeup::raise() const noexcept {
    const int saved = errno;  // a signal handler must leave errno as it was
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(static_cast<int>(write_), &byte, 1);
    errno = saved;
}

}  // namespace platform
