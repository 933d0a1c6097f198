#include "platform/long_path.hpp"

#include <string>

#include <windows.h>

namespace platform {

namespace {

// GetFullPathNameW resolves "." and "..", turns '/' into '\' and prepends
// the current drive or directory; it takes inputs of any length.
std::wstring full_path_name(const std::wstring& path) {
    std::wstring full(path.size() + MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return {};
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);  // the size it needs, with its terminator
    }
    return {};
}

}  // namespace

std::filesystem::path extended_length_path(const std::filesystem::path& path) {
    const std::wstring& native = path.native();
    if (native.empty() || native.starts_with(LR"(\\?\)") || native.starts_with(LR"(\\.\)") ||
        native.starts_with(LR"(\??\)")) {
        return path;
    }
    const std::wstring full = full_path_name(native);
    if (full.starts_with(LR"(\\)")) return std::filesystem::path(LR"(\\?\UNC\)" + full.substr(2));
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return std::filesystem::path(LR"(\\?\)" + full);
    return path;
}

// A root in the extended form lets every path under it pass 260
// characters. A short root keeps its plain form all the same: libstdc++'s
// status checks (exists, create_directories, remove) call msvcrt's
// _wstat64, whose Windows version refuses any path holding '?' as a
// wildcard, the "\\?\" prefix included (wine's accepts it). A root that
// leaves less than about 160 characters for the names under it gets the
// extended form: without it nothing under it could be reached at all.
constexpr std::size_t longest_plain_root = 100;

std::filesystem::path long_path_root(const std::filesystem::path& path) {
    std::filesystem::path extended = extended_length_path(path);
    return extended.native().size() > longest_plain_root ? extended : path;
}

}  // namespace platform
