#include "platform/text.hpp"

#include <windows.h>

#include <climits>
#include <system_error>

namespace platform {

namespace {

int checked_length(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX)) {
        throw std::system_error(std::make_error_code(std::errc::value_too_large), "text too long to convert");
    }
    return static_cast<int>(size);
}

}  // namespace

// Invalid UTF-8 becomes U+FFFD: MultiByteToWideChar substitutes when it is
// not asked to fail on invalid input.
std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int length = checked_length(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
    return wide;
}

// Unpaired surrogates become U+FFFD: WideCharToMultiByte substitutes when
// WC_ERR_INVALID_CHARS is not given.
std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int length = checked_length(utf16.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, text.data(), needed, nullptr, nullptr);
    return text;
}

std::string lossy_path_text(const std::filesystem::path& path) {
    return narrow(path.native());
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(widen(text));
}

}  // namespace platform
