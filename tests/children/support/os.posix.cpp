/*
 * Implements the child helpers on POSIX with direct system calls on descriptors, so no stdio
 * buffer delays or reorders the output.
 */
#include "child.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace child {

bool write_all(stream target, std::string_view bytes) {
    const int fd = target == stream::output ? STDOUT_FILENO : STDERR_FILENO;
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part: if 600 of 1024 bytes go out, the next pass sends the other
        // 424.
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

bool start_detached(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> storage{program};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into storage, which must be complete by now: growing it later could leave
    // them dangling.
    for (auto& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Never waited for: the grandchild is adopted by init when we exit.
    return ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

void close_output_streams() {
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
}

std::vector<std::string> open_handles() {
    const long open_max = ::sysconf(_SC_OPEN_MAX);
    // Bounds the scan: a limit of 1048576 is cut to 65536, and -1 (no limit known) gives 1024.
    const int highest = static_cast<int>(open_max > 0 ? std::min(open_max, 1L << 16) : 1024);
    std::vector<std::string> handles;
    for (int fd = 0; fd < highest; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1) continue;
        std::string entry = std::to_string(fd);
        char target[4096];
        const ssize_t length = ::readlink(("/proc/self/fd/" + entry).c_str(), target, sizeof target);
        // readlink adds no NUL, so length bounds the append; on failure the entry stays a bare
        // number.
        if (length > 0) entry.append(" ").append(target, static_cast<std::size_t>(length));
        handles.push_back(std::move(entry));
    }
    return handles;
}

bool handle_is_open(std::uint64_t number) {
    // The range test comes first because the cast could turn 4294967297 into descriptor 1.
    return number <= 0x7FFFFFFF && ::fcntl(static_cast<int>(number), F_GETFD) != -1;
}

}  // namespace child
