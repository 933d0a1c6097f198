#include "platform/descriptor_capture.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <io.h>

#include "platform/unique_handle.hpp"

namespace platform {

namespace {

std::error_code last_error() noexcept {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

[[noreturn]] void throw_last_error(const char* what) {
    throw std::system_error(last_error(), what);
}

HANDLE handle_of(int descriptor) noexcept {
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// A copy that no started program inherits, whatever the C runtime hands on.
unique_handle private_copy(int descriptor, const char* what) {
    // The C runtime answers -1 for a descriptor that is not open and -2 for
    // one with no stream behind it; neither is a handle (-2 would even name
    // the current thread to DuplicateHandle).
    const intptr_t raw = _get_osfhandle(descriptor);
    if (raw == -1 || raw == -2) throw std::system_error(std::make_error_code(std::errc::bad_file_descriptor), what);
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(raw), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        throw_last_error(what);
    return unique_handle(copy);
}

// Points the C runtime's descriptor at a copy of `handle`, and the standard
// handle beside it at the same: printf writes through the descriptor, and
// a started program inherits the standard handle. _dup2 closes the handle
// the descriptor had, and makes its copy inheritable.
std::error_code point(HANDLE handle, int descriptor, DWORD standard) noexcept {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return last_error();
    const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_BINARY);
    if (opened < 0) {
        CloseHandle(copy);
        return std::make_error_code(std::errc::too_many_files_open);
    }
    const int pointed = _dup2(opened, descriptor);
    const int error = errno;
    _close(opened);
    if (pointed != 0) return {error, std::generic_category()};
    SetStdHandle(standard, handle_of(descriptor));
    return {};
}

// The buffering the C runtime gives stdout when it starts: a console gets
// each call's text at once, anything else a full buffer.
void buffer_stdout_as_at_start() noexcept {
    if (_isatty(1) != 0) {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    } else {
        std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    }
}

// A larger pipe lets a case that writes much go on without waiting for the
// drain, which looks at the pipe only now and then (wait_for_bytes).
constexpr DWORD pipe_size = 1 << 20;

// Windows has no wait for an anonymous pipe to hold bytes that leaves them
// in the pipe (a read would take them away from the caller that must hand
// them out in order), so an idle pipe is looked at this often.
constexpr DWORD idle_look_ms = 10;

}  // namespace

struct descriptor_capture::native {
    unique_handle saved_output;
    unique_handle saved_error;
    unique_handle pipe_read;
    unique_handle stop;
    bool restored = false;
    // Every write end is closed: the pipe is broken for good, and only the
    // stop can end a wait.
    bool writers_gone = false;
};

descriptor_capture::descriptor_capture() : native_(std::make_unique<native>()) {
    native& n = *native_;
    std::fflush(stdout);
    std::fflush(stderr);
    n.saved_output = private_copy(1, "cannot keep standard output");
    n.saved_error = private_copy(2, "cannot keep standard error");
    // Manual reset: once raised it stays raised for every later wait.
    n.stop = unique_handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!n.stop.valid()) throw_last_error("cannot create an event");
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    // Neither end is inheritable: 1 and 2 get inheritable copies of the
    // write end, and the read end stays ours.
    if (!CreatePipe(&read_end, &write_end, nullptr, pipe_size)) throw_last_error("cannot create a pipe");
    n.pipe_read = unique_handle(read_end);
    const unique_handle writer(write_end);
    if (const auto error = point(writer.get(), 1, STD_OUTPUT_HANDLE))
        throw std::system_error(error, "cannot capture standard output");
    if (const auto error = point(writer.get(), 2, STD_ERROR_HANDLE)) {
        point(n.saved_output.get(), 1, STD_OUTPUT_HANDLE);
        throw std::system_error(error, "cannot capture standard error");
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

descriptor_capture::~descriptor_capture() {
    restore();
}

bool descriptor_capture::wait_for_bytes() {
    native& n = *native_;
    for (;;) {
        if (!n.writers_gone) {
            DWORD held = 0;
            if (!PeekNamedPipe(n.pipe_read.get(), nullptr, 0, nullptr, &held, nullptr)) {
                n.writers_gone = true;
            } else if (held > 0) {
                return true;
            }
        }
        if (WaitForSingleObject(n.stop.get(), n.writers_gone ? INFINITE : idle_look_ms) != WAIT_TIMEOUT) return false;
    }
}

void descriptor_capture::stop_waiting() noexcept {
    SetEvent(native_->stop.get());
}

bool descriptor_capture::holds_bytes() const noexcept {
    DWORD held = 0;
    return PeekNamedPipe(native_->pipe_read.get(), nullptr, 0, nullptr, &held, nullptr) && held > 0;
}

std::string descriptor_capture::take_pending() {
    const HANDLE pipe = native_->pipe_read.get();
    DWORD held = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &held, nullptr) || held == 0) return {};
    std::string bytes(held, '\0');
    std::size_t taken = 0;
    // A read of a pipe that holds bytes returns at once with some of them.
    while (taken < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(pipe, bytes.data() + taken, static_cast<DWORD>(bytes.size() - taken), &got, nullptr) || got == 0)
            break;
        taken += got;
    }
    bytes.resize(taken);
    return bytes;
}

std::error_code descriptor_capture::write_original(original_stream which, std::string_view bytes) noexcept {
    const HANDLE handle = which == original_stream::output ? native_->saved_output.get() : native_->saved_error.get();
    while (!bytes.empty()) {
        DWORD wrote = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(handle, bytes.data(), chunk, &wrote, nullptr)) return last_error();
        bytes.remove_prefix(wrote);
    }
    return {};
}

void descriptor_capture::restore() noexcept {
    native& n = *native_;
    if (n.restored) return;
    n.restored = true;
    std::fflush(stdout);
    std::fflush(stderr);
    point(n.saved_output.get(), 1, STD_OUTPUT_HANDLE);
    point(n.saved_error.get(), 2, STD_ERROR_HANDLE);
    buffer_stdout_as_at_start();
}

// The C runtime here does not tell how much a stream holds.
bool c_streams_hold_bytes() noexcept {
    return true;
}

// stdout before stderr, everywhere: one order, so two holders never wait
// for each other.
c_streams_held::c_streams_held() noexcept : held_(true) {
    _lock_file(stdout);
    _lock_file(stderr);
    std::fflush(stdout);
    std::fflush(stderr);
}

// The C runtime here has no way to try a stream's lock.
c_streams_held::c_streams_held(only_if_free_t) noexcept {}

c_streams_held::~c_streams_held() {
    if (!held_) return;
    _unlock_file(stderr);
    _unlock_file(stdout);
}

}  // namespace platform
