#include "platform/self.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <system_error>

#include <signal.h>
#include <unistd.h>

namespace platform {

std::filesystem::path current_executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw std::system_error(error, "cannot find the running executable");
    return path;
}

std::uint32_t current_process_id() noexcept {
    return static_cast<std::uint32_t>(::getpid());
}

bool process_is_alive(std::uint32_t pid) noexcept {
    // 0 and values that do not fit pid_t would address process groups.
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    return errno == EPERM;  // exists, but belongs to someone else
}

}  // namespace platform

namespace platform {

std::string host_name() {
    // POSIX allows 255 bytes; the name may come without its terminator
    // when it fills the buffer.
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
    return std::string(buffer);
}

}  // namespace platform
