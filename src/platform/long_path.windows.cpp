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

}  // namespace platform
