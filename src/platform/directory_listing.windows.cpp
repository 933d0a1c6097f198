/*
 * Lists a single directory and deletes whole trees through Win32 file calls. Both start from a
 * path's attributes, which tell directories, links and plain files apart. Removal goes depth first
 * and gets each level from list_directory, so a level is fully listed before its first entry is
 * deleted. Listing reports failure through its error argument and an empty result; removal reports
 * nothing and leaves behind what it could not delete.
 */
#include "platform/directory_listing.hpp"

#include <string_view>

#include <windows.h>

#include "platform/unique_handle.hpp"

namespace platform {

namespace {

bool is_dot_or_dot_dot(std::wstring_view name) {
    return name == L"." || name == L"..";
}

// Both "not found" codes become one portable error that callers can compare against; codes without
// a mapping keep their Windows number.
std::error_code find_error(DWORD code) {
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (code == ERROR_DIRECTORY) return std::make_error_code(std::errc::not_a_directory);
    return {static_cast<int>(code), std::system_category()};
}

listed_entry entry_of(const std::filesystem::path& directory, const WIN32_FIND_DATAW& found) {
    listed_entry entry;
    entry.path = directory / found.cFileName;
    // A link (or junction) is reported as one, never as what it names.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Tested before the directory bit, because a link to a directory carries both attributes.
        entry.type = std::filesystem::file_type::symlink;
    } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        entry.type = std::filesystem::file_type::directory;
    } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
        entry.type = std::filesystem::file_type::character;
    } else {
        entry.type = std::filesystem::file_type::regular;
        // Widened before the shift so the high half survives: high 1 and low 5 give 4294967301.
        entry.size = (std::uintmax_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
    }
    return entry;
}

// Removes a directory's contents, then the directory; a link to a
// directory is removed itself, never followed.
void remove_recursively(const std::filesystem::path& path, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            std::error_code ignored;
            for (const auto& entry : list_directory(path, ignored)) {
                // Asked again because the listed type calls every link a symlink, while a
                // directory link needs RemoveDirectoryW and a file link DeleteFileW. An entry that
                // has vanished since the listing is skipped.
                const DWORD entry_attributes = ::GetFileAttributesW(entry.path.c_str());
                if (entry_attributes != INVALID_FILE_ATTRIBUTES) remove_recursively(entry.path, entry_attributes);
            }
        }
        ::RemoveDirectoryW(path.c_str());
    } else {
        ::DeleteFileW(path.c_str());
    }
}

}  // namespace

std::vector<listed_entry> list_directory(const std::filesystem::path& directory, std::error_code& error) {
    error.clear();
    std::vector<listed_entry> entries;
    // A search of "file\*" does not fail alike everywhere (wine finds the
    // file itself): a directory is asked for before it is searched.
    const DWORD attributes = ::GetFileAttributesW(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = find_error(::GetLastError());
        return entries;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = std::make_error_code(std::errc::not_a_directory);
        return entries;
    }
    WIN32_FIND_DATAW found{};
    const unique_find_handle search(
        ::FindFirstFileExW((directory / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    if (!search.valid()) {
        error = find_error(::GetLastError());
        return entries;
    }
    // The opening search call already filled found with the first entry, so it is handled before
    // asking for the next.
    do {
        if (!is_dot_or_dot_dot(found.cFileName)) entries.push_back(entry_of(directory, found));
    } while (::FindNextFileW(search.get(), &found));
    // FindNextFileW returns zero both at the end and on failure; only the error code, read at
    // once, separates them. A partial listing is dropped.
    if (const DWORD code = ::GetLastError(); code != ERROR_NO_MORE_FILES) {
        error = find_error(code);
        entries.clear();
    }
    return entries;
}

void remove_directory_tree(const std::filesystem::path& path) noexcept {
    try {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) remove_recursively(path, attributes);
    } catch (...) {
        // Out of memory while joining names: what is left stays.
    }
}

}  // namespace platform
