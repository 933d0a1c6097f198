#include "suite_copy.hpp"

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace suite {

namespace {

class file_descriptor {
public:
    explicit file_descriptor(int fd) : fd_(fd) {}
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    ~file_descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const noexcept { return fd_; }
    // Closing a written file can report a failed write; the caller must know.
    int close() noexcept { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw std::system_error(errno, std::system_category(), what + path.string());
}

// Close-on-exec does not settle it alone: a tool that another case started
// while our copy was open keeps the copy's descriptor until its exec closes
// it, and on a loaded machine that exec can lag behind our own start of the
// copy. Linux grants a read lease only while nobody has the file open for
// writing, the very condition under which exec refuses it, so wait for one.
// Where leases are unsupported, there is nothing to wait with.
void wait_until_no_writer(const std::filesystem::path& path) {
    file_descriptor reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (reader.get() < 0) return;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::fcntl(reader.get(), F_SETLEASE, F_RDLCK) != 0) {
        if (errno != EAGAIN || std::chrono::steady_clock::now() > give_up) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::fcntl(reader.get(), F_SETLEASE, F_UNLCK);
}

}  // namespace

void copy_executable(const std::filesystem::path& from, const std::filesystem::path& to) {
    file_descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) fail("cannot open ", from);
    struct stat status {};
    if (::fstat(source.get(), &status) != 0) fail("cannot inspect ", from);
    const mode_t mode = status.st_mode & 07777;
    file_descriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (target.get() < 0) fail("cannot create ", to);
    // An existing file keeps its old mode through O_CREAT; set it anyway.
    if (::fchmod(target.get(), mode) != 0) fail("cannot set the mode of ", to);

    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            fail("cannot read ", from);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(target.get(), buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                fail("cannot write ", to);
            }
            done += put;
        }
    }
    if (target.close() != 0) fail("cannot write ", to);
    wait_until_no_writer(to);
}

}  // namespace suite
