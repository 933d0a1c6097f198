#include "canonical_path.hpp"

#include <string>

#include <windows.h>

#include "platform/unique_handle.hpp"

namespace handoff {
namespace {

// Both Win32 calls below report the size they need (NUL included) when the
// buffer is too small, and the length written (NUL excluded) otherwise.
template <class Call>
std::optional<std::wstring> read_sized_text(Call call) {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.assign(length, L'\0');
    }
}

}  // namespace

std::optional<std::filesystem::path::string_type> canonical_path(const std::filesystem::path& path) noexcept {
    try {
        std::wstring absolute = path.native();
        if (absolute.empty() || absolute.find(L'\0') != std::wstring::npos) return std::nullopt;

        if (!path.is_absolute()) {
            auto full = read_sized_text([&](wchar_t* buffer, DWORD size) {
                return ::GetFullPathNameW(absolute.c_str(), size, buffer, nullptr);
            });
            if (!full) return std::nullopt;
            absolute = std::move(*full);
        }

        // No access rights are needed to learn the final path, and full
        // sharing keeps the check from disturbing anyone who has the file
        // open. Backup semantics lets directories open as well.
        const platform::unique_handle handle(
            ::CreateFileW(absolute.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!handle.valid()) return std::nullopt;

        return read_sized_text(
            [&](wchar_t* buffer, DWORD size) { return ::GetFinalPathNameByHandleW(handle.get(), buffer, size, 0); });
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace handoff
