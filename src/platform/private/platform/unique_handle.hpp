#pragma once
// Owning a Win32 handle, for Windows sources only (it includes
// <windows.h>); POSIX sources own descriptors with unique_fd.hpp.

#include <utility>

#include <windows.h>

namespace platform {

struct close_handle {
    void operator()(HANDLE handle) const noexcept { ::CloseHandle(handle); }
};
// A search started by FindFirstFileExW is ended by FindClose, not CloseHandle.
struct close_find_handle {
    void operator()(HANDLE handle) const noexcept { ::FindClose(handle); }
};

template <class Close>
class basic_unique_handle {
public:
    basic_unique_handle() noexcept = default;
    explicit basic_unique_handle(HANDLE handle) noexcept : handle_(handle) {}
    basic_unique_handle(basic_unique_handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    basic_unique_handle& operator=(basic_unique_handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    basic_unique_handle(const basic_unique_handle&) = delete;
    basic_unique_handle& operator=(const basic_unique_handle&) = delete;
    ~basic_unique_handle() { reset(); }

    // Win32 reports failure as INVALID_HANDLE_VALUE (files, searches) or as
    // null (processes, jobs, events): neither is a handle to close.
    bool valid() const noexcept { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const noexcept { return handle_; }
    HANDLE release() noexcept { return std::exchange(handle_, nullptr); }
    void reset(HANDLE handle = nullptr) noexcept {
        if (valid()) Close{}(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

using unique_handle = basic_unique_handle<close_handle>;
using unique_find_handle = basic_unique_handle<close_find_handle>;

}  // namespace platform
