#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "output_file_open.hpp"

namespace platform::detail {

namespace {

// errno for the reasons a new file cannot be made, as the C runtime would
// set it for _wfopen; anything else reads as an I/O error.
int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return 0;
    }
}

// CREATE_NEW refuses any existing name; FILE_FLAG_OPEN_REPARSE_POINT keeps
// a symbolic link or junction at the name from being followed to what it
// points at. The handle is not inheritable (no security attributes), and
// _O_NOINHERIT keeps its descriptor out of the table the C runtime hands
// to programs it starts.
std::FILE* create_new(const std::filesystem::path& path) noexcept {
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_of(::GetLastError());
        return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
        return nullptr;
    }
    std::FILE* const file = ::_fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::_close(fd);
        errno = error;
    }
    return file;
}

}  // namespace

// "N" opens with _O_NOINHERIT: the handle under the descriptor is not
// inheritable, and the descriptor is left out of the table the C runtime
// hands to programs it starts (system, _popen, _spawn).
std::FILE* open_uninherited(const std::filesystem::path& path, output_mode mode) noexcept {
    switch (mode) {
        case output_mode::append:
            return ::_wfopen(path.c_str(), L"abN");
        case output_mode::create_new:
            return create_new(path);
        case output_mode::truncate:
            break;
    }
    return ::_wfopen(path.c_str(), L"wbN");
}

}  // namespace platform::detail
