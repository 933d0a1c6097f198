#pragma once
// Owning handle of a POSIX file descriptor, for the platform layer's own
// POSIX sources.

#include <utility>

#include <unistd.h>

namespace platform::detail {

class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(unique_fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    unique_fd& operator=(unique_fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~unique_fd() { reset(); }
    int get() const noexcept { return fd_; }
    void reset() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closing a written file can report a failed write, which the caller
    // must hear of; returns close's result.
    int close() noexcept { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_ = -1;
};

}  // namespace platform::detail
