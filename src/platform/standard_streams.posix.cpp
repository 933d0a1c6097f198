#include "platform/standard_streams.hpp"

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

// POSIX streams never translate line ends.
void use_binary_standard_streams() noexcept {}

void prepare_standard_streams() noexcept {
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        // open returns the lowest free number, which is this one.
        const int filler = ::open("/dev/null", O_RDONLY);
        if (filler >= 0 && filler != fd) ::close(filler);
    }
}

}  // namespace platform
