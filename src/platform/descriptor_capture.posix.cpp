#include "platform/descriptor_capture.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <stdio_ext.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/wakeup.hpp"
#include "unique_fd.hpp"

// Present when a sanitizer runtime is linked in: where its reports go.
extern "C" [[gnu::weak]] void __sanitizer_set_report_fd(void* fd);

namespace platform {

namespace {

using detail::unique_fd;

[[noreturn]] void throw_errno(const char* what) {
    throw std::system_error(errno, std::system_category(), what);
}

// Close-on-exec from the call that makes it, and above the standard
// descriptors, so that pointing 1 and 2 elsewhere never closes it.
unique_fd duplicate_above_standard(int fd, const char* what) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (copy < 0) throw_errno(what);
    return unique_fd(copy);
}

bool point(int from, int to) noexcept {
    for (;;) {
        if (::dup2(from, to) >= 0) return true;
        // Linux reports EBUSY while another thread is opening a descriptor
        // with this number, and a signal may come; both pass.
        if (errno != EINTR && errno != EBUSY) return false;
    }
}

// A sanitizer writes its report to descriptor 2 and ends the process at
// once: from the pipe the report would never get out.
void send_sanitizer_reports_to(int fd) noexcept {
    if (__sanitizer_set_report_fd != nullptr) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<long>(fd)));
}

// The buffering the C library gives stdout when it starts.
void buffer_stdout_as_at_start() noexcept {
    std::setvbuf(stdout, nullptr, ::isatty(STDOUT_FILENO) == 1 ? _IOLBF : _IOFBF, BUFSIZ);
}

// Linux pipes hold 64 KiB unless asked for more; a case that writes much
// then waits for the drain once per 64 KiB. Where the system refuses, the
// pipe keeps its size, which is only slower.
constexpr int wanted_pipe_size = 1 << 20;

}  // namespace

struct descriptor_capture::native {
    unique_fd saved_output;
    unique_fd saved_error;
    unique_fd pipe_read;  // non-blocking: a read never waits for a writer
    wakeup stop;
    bool restored = false;
    // Every write end is closed (a case closed 1 and 2 and started nothing
    // that holds them): the pipe reports its end for good, and only the
    // stop can end a wait.
    bool writers_gone = false;
};

descriptor_capture::descriptor_capture() : native_(std::make_unique<native>()) {
    native& n = *native_;
    std::fflush(stdout);
    std::fflush(stderr);
    n.saved_output = duplicate_above_standard(STDOUT_FILENO, "cannot keep standard output");
    n.saved_error = duplicate_above_standard(STDERR_FILENO, "cannot keep standard error");
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw_errno("cannot create a pipe");
    unique_fd read_end(ends[0]);
    unique_fd write_end(ends[1]);
    n.pipe_read = duplicate_above_standard(read_end.get(), "cannot create a pipe");
    read_end.reset();
    if (::fcntl(n.pipe_read.get(), F_SETFL, O_NONBLOCK) != 0) throw_errno("cannot create a pipe");
    ::fcntl(write_end.get(), F_SETPIPE_SZ, wanted_pipe_size);
    // dup2 clears close-on-exec on 1 and 2: programs started from now on
    // inherit the pipe as their standard output and error.
    if (!point(write_end.get(), STDOUT_FILENO)) throw_errno("cannot capture standard output");
    if (!point(write_end.get(), STDERR_FILENO)) {
        const int error = errno;
        point(n.saved_output.get(), STDOUT_FILENO);
        errno = error;
        throw_errno("cannot capture standard error");
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    send_sanitizer_reports_to(n.saved_error.get());
}

descriptor_capture::~descriptor_capture() {
    restore();
}

bool descriptor_capture::wait_for_bytes() {
    native& n = *native_;
    for (;;) {
        // poll leaves out an entry whose descriptor is negative.
        pollfd watched[2] = {{static_cast<int>(n.stop.native()), POLLIN, 0},
                             {n.writers_gone ? -1 : n.pipe_read.get(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;  // nothing to wait with: as stopped
        }
        if (watched[0].revents != 0) return false;
        if ((watched[1].revents & POLLIN) != 0) return true;
        // Hung up with nothing left to read.
        if (watched[1].revents != 0) n.writers_gone = true;
    }
}

void descriptor_capture::stop_waiting() noexcept {
    native_->stop.raise();
}

bool descriptor_capture::holds_bytes() const noexcept {
    int held = 0;
    return ::ioctl(native_->pipe_read.get(), FIONREAD, &held) == 0 && held > 0;
}

std::string descriptor_capture::take_pending() {
    const int fd = native_->pipe_read.get();
    int held = 0;
    if (::ioctl(fd, FIONREAD, &held) != 0 || held <= 0) return {};
    std::string bytes(static_cast<std::size_t>(held), '\0');
    std::size_t taken = 0;
    while (taken < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + taken, bytes.size() - taken);
        if (got > 0) {
            taken += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    bytes.resize(taken);
    return bytes;
}

std::error_code descriptor_capture::write_original(original_stream which, std::string_view bytes) noexcept {
    const int fd = which == original_stream::output ? native_->saved_output.get() : native_->saved_error.get();
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return {errno, std::system_category()};
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

void descriptor_capture::restore() noexcept {
    native& n = *native_;
    if (n.restored) return;
    n.restored = true;
    std::fflush(stdout);
    std::fflush(stderr);
    point(n.saved_output.get(), STDOUT_FILENO);
    point(n.saved_error.get(), STDERR_FILENO);
    buffer_stdout_as_at_start();
    send_sanitizer_reports_to(STDERR_FILENO);
}

bool c_streams_hold_bytes() noexcept {
    return ::__fpending(stdout) > 0 || ::__fpending(stderr) > 0;
}

// stdout before stderr, everywhere: one order, so two holders never wait
// for each other.
c_streams_held::c_streams_held() noexcept : held_(true) {
    ::flockfile(stdout);
    ::flockfile(stderr);
    std::fflush(stdout);
    std::fflush(stderr);
}

c_streams_held::c_streams_held(only_if_free_t) noexcept {
    if (::ftrylockfile(stdout) != 0) return;
    if (::ftrylockfile(stderr) != 0) {
        ::funlockfile(stdout);
        return;
    }
    held_ = true;
}

c_streams_held::~c_streams_held() {
    if (!held_) return;
    ::funlockfile(stderr);
    ::funlockfile(stdout);
}

}  // namespace platform
