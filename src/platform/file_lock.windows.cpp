/*
 * Holds an exclusive lock on a file for the object's lifetime: the constructor opens or creates
 * the file and blocks until the lock is granted, and the destructor closes the handle.
 */
#include "platform/file_lock.hpp"

#include <system_error>

#include <windows.h>

#include "platform/text.hpp"

namespace platform {

file_lock::file_lock(const std::filesystem::path& file) {
    // Sharing every access lets a second locker open the file and wait in LockFileEx instead of
    // failing here.
    HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "cannot open " + lossy_path_text(file));
    }
    // Without LOCKFILE_FAIL_IMMEDIATELY the call waits for the lock. Windows
    // releases it when the handle is closed or the process ends.
    OVERLAPPED whole{};
    // Locks just the byte at offset 0, which works on an empty file too.
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
        // Saved first, since CloseHandle may change the last error.
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        throw std::system_error(static_cast<int>(error), std::system_category(),
                                "cannot lock " + lossy_path_text(file));
    }
    native_ = reinterpret_cast<std::intptr_t>(handle);
}

file_lock::~file_lock() {
    ::CloseHandle(reinterpret_cast<HANDLE>(native_));
}

}  // namespace platform
