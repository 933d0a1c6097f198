/*
 * Reads a whole disk file into memory through one Win32 handle, refusing it as soon as it proves
 * larger than the limit. The size is checked once before reading and again with each block, and
 * every early return closes the handle through its owner.
 */
#include "files.hpp"

#include <string>

#include <windows.h>

namespace kiv {
namespace {

class file_handle {
public:
    explicit file_handle(HANDLE handle) : handle_(handle) {}
    // A copy would close the same handle twice.
    file_handle(const file_handle&) = delete;
    file_handle& operator=(const file_handle&) = delete;
    ~file_handle() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    HANDLE get() const noexcept { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace

std::optional<std::string> read_file(const std::filesystem::path& path, std::uintmax_t limit) {
    // CreateFileW opens no directory without FILE_FLAG_BACKUP_SEMANTICS;
    // the type check on the handle refuses devices and pipes. FILE_SHARE_DELETE
    // lets a reader rename a message while another process reads it.
    const file_handle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return std::nullopt;
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return std::nullopt;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return std::nullopt;
    if (static_cast<std::uintmax_t>(size.QuadPart) > limit) return std::nullopt;

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[64 * 1024];
    while (true) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
        // A successful read of zero bytes marks the end of the file.
        if (got == 0) return bytes;
        // The file may grow after it was measured. With a limit of 4194304, 64 full blocks of
        // 65536 bytes still pass, and one byte more gives none.
        if (bytes.size() + got > limit) return std::nullopt;
        bytes.append(buffer, got);
    }
}

}  // namespace kiv
