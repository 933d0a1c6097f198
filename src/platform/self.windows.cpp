#include "platform/self.hpp"

#include <windows.h>

#include <string>
#include <system_error>

#include "platform/text.hpp"
#include "platform/unique_handle.hpp"

namespace platform {

std::filesystem::path current_executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0) {
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                    "cannot find the running executable");
        }
        // A full buffer means the name may have been cut short.
        if (got < buffer.size()) {
            buffer.resize(got);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::uint32_t current_process_id() noexcept {
    return GetCurrentProcessId();
}

bool process_is_alive(std::uint32_t pid) noexcept {
    const unique_handle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (!process.valid()) {
        // The object exists but is not ours to open.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    // A process object outlives its process while handles to it are open;
    // only a signalled object has ended.
    return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace platform

namespace platform {

std::string host_name() {
    DWORD size = 0;
    GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
    if (size == 0) return {};
    std::wstring buffer(size, L'\0');
    if (!GetComputerNameExW(ComputerNameDnsHostname, buffer.data(), &size)) return {};
    buffer.resize(size);
    return narrow(buffer);
}

}  // namespace platform
