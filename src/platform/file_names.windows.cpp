/*
 * Renames and removes files through Win32, returning failures as error codes. Each function passes
 * GetLastError through rename_error, so callers can compare common failures with std::errc values.
 */
#include "platform/file_names.hpp"

#include <windows.h>

namespace platform {
namespace {

// The portable meaning of the errors callers tell apart.
std::error_code rename_error(DWORD error) {
    switch (error) {
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return std::make_error_code(std::errc::file_exists);
        // A missing file and a missing directory above it become the same error.
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_FILENAME_EXCED_RANGE:
            return std::make_error_code(std::errc::filename_too_long);
        // Other codes keep their Windows number: ERROR_ACCESS_DENIED comes back as 5 in
        // system_category.
        default:
            return {static_cast<int>(error), std::system_category()};
    }
}

}  // namespace

// Neither rename passes MOVEFILE_COPY_ALLOWED, so moving a file to another volume fails instead of
// becoming a copy and delete.
std::error_code rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING an existing `to` is an error.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return rename_error(::GetLastError());
    return {};
}

std::error_code rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return rename_error(::GetLastError());
    return {};
}

std::error_code remove_file(const std::filesystem::path& path) {
    if (!::DeleteFileW(path.c_str())) return rename_error(::GetLastError());
    return {};
}

}  // namespace platform
