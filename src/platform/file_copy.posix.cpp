#include "platform/file_copy.hpp"

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "unique_fd.hpp"

namespace platform {

namespace {

using detail::unique_fd;

[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw std::system_error(errno, std::system_category(), what + path.string());
}

// Close-on-exec does not settle it alone: a child that another thread
// started while our copy was open keeps the copy's descriptor until its
// exec closes it, and on a loaded machine that exec can lag behind our own
// start of the copy. Linux grants a read lease only while nobody has the
// file open for writing, the very condition under which exec refuses it,
// so wait for one. Where leases are unsupported, there is nothing to wait
// with.
void wait_until_no_writer(const std::filesystem::path& path) {
    unique_fd reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (reader.get() < 0) return;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::fcntl(reader.get(), F_SETLEASE, F_RDLCK) != 0) {
        if (errno != EAGAIN || std::chrono::steady_clock::now() > give_up) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::fcntl(reader.get(), F_SETLEASE, F_UNLCK);
}

void copy_bytes(int source, const std::filesystem::path& from, int target, const std::filesystem::path& to) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got == 0) return;
        if (got < 0) {
            if (errno == EINTR) continue;
            fail("cannot read ", from);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(target, buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                fail("cannot write ", to);
            }
            done += put;
        }
    }
}

}  // namespace

void copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    unique_fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) fail("cannot open ", from);
    struct stat status {};
    if (::fstat(source.get(), &status) != 0) fail("cannot inspect ", from);
    const mode_t mode = status.st_mode & 07777;
    unique_fd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (target.get() < 0) fail("cannot create ", to);
    // An existing file keeps its old mode through O_CREAT; set it anyway.
    if (::fchmod(target.get(), mode) != 0) fail("cannot set the mode of ", to);
    copy_bytes(source.get(), from, target.get(), to);
    if (target.close() != 0) fail("cannot write ", to);
    wait_until_no_writer(to);
}

}  // namespace platform
