#include <windows.h>

#include <cstdio>

#include "platform/backtrace.hpp"
#include "platform/text.hpp"

namespace platform {

namespace {

// "module+0xOFFSET": symbol names would need the debug-help library and
// debug information; module offsets are what addr2line needs.
std::string describe(void* address) {
    char text[64];
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(address), &module) &&
        static_cast<char*>(address) >= reinterpret_cast<char*>(module)) {
        wchar_t path[MAX_PATH];
        const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
        std::wstring_view name(path, length);
        if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring_view::npos)
            name.remove_prefix(slash + 1);
        std::snprintf(text, sizeof text, "+0x%llx",
                      static_cast<unsigned long long>(static_cast<char*>(address) - reinterpret_cast<char*>(module)));
        return narrow(name) + text;
    }
    std::snprintf(text, sizeof text, "0x%016llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
    return text;
}

}  // namespace

std::vector<std::string> capture_backtrace() {
    void* frames[62];  // the limit of CaptureStackBackTrace on older systems
    const USHORT count = CaptureStackBackTrace(1, 62, frames, nullptr);
    std::vector<std::string> lines;
    for (USHORT i = 0; i < count; ++i) lines.push_back(describe(frames[i]));
    return lines;
}

}  // namespace platform
