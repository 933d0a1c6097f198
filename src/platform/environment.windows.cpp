#include "platform/environment.hpp"

#include "platform/text.hpp"

#include <windows.h>

namespace platform {

namespace {

// Fails on unpaired surrogates instead of substituting them.
std::optional<std::string> strict_narrow(std::wstring_view utf16) {
    if (utf16.empty()) return std::string();
    const int length = static_cast<int>(utf16.size());
    const int needed =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed == 0) return std::nullopt;
    std::string text(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, text.data(), needed, nullptr, nullptr);
    return text;
}

}  // namespace

namespace {

// The wide API: the narrow one converts through the ANSI code page and
// loses whatever that page cannot hold.
std::optional<std::wstring> wide_environment(std::string_view name) {
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::wstring wide_name = widen(name);
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (got == 0) {
            // Zero is both "absent" and "set to the empty text".
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        if (got < value.size()) {
            value.resize(got);
            return value;
        }
        value.resize(got);  // got counts the terminating NUL here
    }
}

}  // namespace

std::optional<std::string> get_environment(std::string_view name) {
    const auto value = wide_environment(name);
    if (!value) return std::nullopt;
    return strict_narrow(*value);
}

// Strict UTF-8 is all a std::string can carry of UTF-16 without a lossy
// substitution.
std::optional<std::string> get_environment_value(std::string_view name) {
    return get_environment(name);
}

std::optional<std::filesystem::path> get_environment_path(std::string_view name) {
    auto value = wide_environment(name);
    if (!value) return std::nullopt;
    return std::filesystem::path(std::move(*value));
}

}  // namespace platform
