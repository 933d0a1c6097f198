/*
 * Opens, locks, reads and writes files through owned_file, which holds one Windows HANDLE and
 * closes it when destroyed. Each open function wraps what CreateFileW returns at once, so that an
 * early return closes it, and moves it into the result only with the outcome opened. Locks are
 * taken on that same handle and end with it, so a lock lasts as long as its owned_file stays open.
 */
#include "platform/owned_file.hpp"

#include <algorithm>
#include <utility>

#include <windows.h>

#include "platform/unique_handle.hpp"

namespace platform {
namespace {

HANDLE as_handle(std::intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}

// Call it right after the failure: a later Windows call may replace the thread's last error.
std::error_code last_error() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

// Windows byte-range locks are mandatory: a lock on the content would stop
// other readers. One byte far past any content locks nothing they read.
constexpr DWORD lock_offset_high = 0x40000000;

bool lock_file(HANDLE handle, bool wait) {
    OVERLAPPED far_byte{};
    // OffsetHigh counts units of 2^32 bytes, so the locked byte lies at 2^30 * 2^32 = 2^62. A lock
    // may lie past the end of the file. It excludes only those who lock the same byte, so the
    // offset must be the same for all who share a file.
    far_byte.OffsetHigh = lock_offset_high;
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    return ::LockFileEx(handle, flags, 0, 1, 0, &far_byte) != 0;
}

// Every handle shares deleting, so a holder can rename or remove its file
// while others have it open.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Takes the file's lock: the file when it is ours, held_elsewhere when
// another process holds it, or the error.
opened_file locked(owned_file file, bool wait) {
    opened_file result;
    if (!lock_file(as_handle(file.native()), wait)) {
        // What a lock already taken reports under LOCKFILE_FAIL_IMMEDIATELY; other codes are real
        // errors. On both paths the parameter still owns the handle and closes it.
        if (::GetLastError() == ERROR_LOCK_VIOLATION || ::GetLastError() == ERROR_IO_PENDING) {
            result.outcome = open_outcome::held_elsewhere;
        } else {
            result.error = last_error();
        }
        return result;
    }
    result.outcome = open_outcome::opened;
    result.file = std::move(file);
    return result;
}

}  // namespace

owned_file::owned_file(owned_file&& other) noexcept
    : native_(std::exchange(other.native_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))) {}

owned_file& owned_file::operator=(owned_file&& other) noexcept {
    // Without this check, assigning a file to itself would close its handle and lose it.
    if (this != &other) {
        close();
        native_ = std::exchange(other.native_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE));
    }
    return *this;
}

owned_file::~owned_file() {
    close();
}

void owned_file::close() noexcept {
    if (is_open()) ::CloseHandle(as_handle(native_));
    // Makes a second close, such as the destructor's after an explicit one, do nothing.
    native_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

bool owned_file::is_open() const noexcept {
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null; neither value is ever passed
    // to CloseHandle.
    return as_handle(native_) != INVALID_HANDLE_VALUE && native_ != 0;
}

std::error_code owned_file::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit length, so large content goes out in pieces of at most 1 GiB:
        // 2.5 GiB takes writes of 1, 1 and 0.5 GiB. Empty input makes no call and succeeds.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD wrote = 0;
        if (!::WriteFile(as_handle(native_), bytes.data(), chunk, &wrote, nullptr)) return last_error();
        bytes.remove_prefix(wrote);
    }
    return {};
}

// Reads from the handle's current position to the end; it does not seek back first. On an error
// `bytes` may hold the part read so far.
std::error_code owned_file::read_all(std::uintmax_t limit, std::string& bytes) {
    bytes.clear();
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(as_handle(native_), &size) || size.QuadPart < 0) return last_error();
    // Refuses a file that is too large before reserving memory for it; a size equal to the limit
    // passes.
    if (static_cast<std::uintmax_t>(size.QuadPart) > limit) return std::make_error_code(std::errc::file_too_large);
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[64 * 1024];
    while (true) {
        DWORD got = 0;
        if (!::ReadFile(as_handle(native_), buffer, sizeof buffer, &got, nullptr)) return last_error();
        if (got == 0) return {};
        // The file may have grown since its size was taken, so the limit is checked again for each
        // piece. With a limit of 100000, a first read of 65536 bytes is kept; a second of 40000
        // would make 105536 and is refused.
        if (bytes.size() + got > limit) return std::make_error_code(std::errc::file_too_large);
        bytes.append(buffer, got);
    }
}

bool owned_file::still_named(const std::filesystem::path& path) const noexcept {
    // A file marked for deletion can still be open here, but its name is as good as gone.
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(as_handle(native_), FileStandardInfo, &standard, sizeof standard) ||
        standard.DeletePending) {
        return false;
    }
    // The name may be gone or another file's while the handle still
    // reads as whole (wine shows no pending delete): compare identities.
    const unique_handle named(::CreateFileW(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // The name was opened with no access rights, enough to query it, and as a link itself if it is
    // one. A name that does not open counts as no longer ours.
    if (!named.valid()) return false;
    BY_HANDLE_FILE_INFORMATION open_facts{};
    BY_HANDLE_FILE_INFORMATION named_facts{};
    // A file index is unique only within its volume, so the serial number must match too. Both
    // handles are open during the comparison, so neither index can pass to a new file meanwhile.
    return ::GetFileInformationByHandle(as_handle(native_), &open_facts) &&
           ::GetFileInformationByHandle(named.get(), &named_facts) &&
           open_facts.dwVolumeSerialNumber == named_facts.dwVolumeSerialNumber &&
           open_facts.nFileIndexHigh == named_facts.nFileIndexHigh &&
           open_facts.nFileIndexLow == named_facts.nFileIndexLow;
}

opened_file open_existing(const std::filesystem::path& path, bool lock) {
    opened_file result;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its
    // target; without FILE_FLAG_BACKUP_SEMANTICS no directory opens.
    owned_file file(
        reinterpret_cast<std::intptr_t>(::CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
    if (!file.is_open()) {
        // Saved first, because is_directory below makes calls that may change the last error.
        const DWORD error = ::GetLastError();
        result.error = {static_cast<int>(error), std::system_category()};
        // Opening a directory this way fails with access denied, just as a file we may not read
        // does; is_directory tells the two apart.
        result.outcome = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND        ? open_outcome::missing
                         : error == ERROR_ACCESS_DENIED && std::filesystem::is_directory(path) ? open_outcome::foreign
                                                                                               : open_outcome::failed;
        return result;
    }
    // Judged by the handle, not the path, so that swapping the name cannot change the answer. A
    // link was opened as itself and shows its reparse attribute here. Facts that cannot be read
    // also count as foreign.
    BY_HANDLE_FILE_INFORMATION facts{};
    if (::GetFileType(as_handle(file.native())) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(as_handle(file.native()), &facts) ||
        (facts.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        result.outcome = open_outcome::foreign;
        return result;
    }
    // Without the lock, the file may be held by another process at this moment.
    if (!lock) {
        result.outcome = open_outcome::opened;
        result.file = std::move(file);
        return result;
    }
    return locked(std::move(file), /*wait=*/false);
}

// Unlike open_existing, this follows links: the target is what gets opened and checked.
opened_file open_regular_file(const std::filesystem::path& path) {
    opened_file result;
    // CreateFileW opens no directory without FILE_FLAG_BACKUP_SEMANTICS;
    // the type check on the handle refuses devices and pipes.
    owned_file file(reinterpret_cast<std::intptr_t>(
        ::CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file.is_open()) {
        const DWORD error = ::GetLastError();
        result.error = {static_cast<int>(error), std::system_category()};
        result.outcome = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? open_outcome::missing
                                                                                        : open_outcome::failed;
        return result;
    }
    result.outcome =
        ::GetFileType(as_handle(file.native())) == FILE_TYPE_DISK ? open_outcome::opened : open_outcome::foreign;
    // Anything foreign stays in the local owned_file and is closed on return.
    if (result.outcome == open_outcome::opened) result.file = std::move(file);
    return result;
}

opened_file create_new_locked(const std::filesystem::path& path) {
    opened_file result;
    // Between creating the file and locking it, another process can lock and remove it. Each
    // attempt therefore checks the name once the lock is held, and starts over with a new file if
    // it is gone.
    for (int attempt = 0; attempt < 100; ++attempt) {
        owned_file file(
            reinterpret_cast<std::intptr_t>(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share_all,
                                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)));
        if (!file.is_open()) {
            // Gives an existing file the same generic code as on POSIX; CREATE_NEW never opens
            // one.
            result.error =
                ::GetLastError() == ERROR_FILE_EXISTS ? std::make_error_code(std::errc::file_exists) : last_error();
            return result;
        }
        // Waits, since whoever got the lock first may be about to let go.
        if (!lock_file(as_handle(file.native()), true)) {
            // Taken before DeleteFileW can replace it. The removal works with our handle open
            // because that handle shares deleting.
            result.error = last_error();
            ::DeleteFileW(path.c_str());
            return result;
        }
        if (file.still_named(path)) {
            result.outcome = open_outcome::opened;
            result.file = std::move(file);
            return result;
        }
        // Taken for an abandoned file and removed before we locked it.
    }
    result.error = std::make_error_code(std::errc::resource_unavailable_try_again);
    return result;
}

// OPEN_ALWAYS creates the file or opens the one there with its content kept, so many processes can
// meet at one path and the lock decides between them.
opened_file open_lock_file(const std::filesystem::path& path, bool wait) {
    opened_file result;
    owned_file file(reinterpret_cast<std::intptr_t>(::CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file.is_open()) {
        result.error = last_error();
        return result;
    }
    if (::GetFileType(as_handle(file.native())) != FILE_TYPE_DISK) {
        // No error is set here; wait_for_lock then throws not_supported.
        result.outcome = open_outcome::foreign;
        return result;
    }
    return locked(std::move(file), wait);
}

}  // namespace platform
