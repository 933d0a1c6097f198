#include "child.hpp"

#include <windows.h>

#include "platform/text.hpp"

namespace child {

bool write_all(stream target, std::string_view bytes) {
    HANDLE handle = GetStdHandle(target == stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    while (!bytes.empty()) {
        DWORD wrote = 0;
        const DWORD chunk = bytes.size() > 65536 ? 65536 : static_cast<DWORD>(bytes.size());
        if (!WriteFile(handle, bytes.data(), chunk, &wrote, nullptr)) return false;
        bytes.remove_prefix(wrote);
    }
    return true;
}

bool start_detached(const std::string& program, const std::vector<std::string>& arguments) {
    // Plain arguments only (no blanks or quotes): enough for the programs
    // the tests hand over.
    std::wstring line = L"\"" + platform::widen(program) + L"\"";
    for (const auto& argument : arguments) line += L" " + platform::widen(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    // Inheriting everything is the point here: the grandchild must hold
    // our output pipes.
    if (!CreateProcessW(platform::widen(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info)) {
        return false;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

void close_output_streams() {
    CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
    CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
}

// Handle values are multiples of 4; a process of ours holds far fewer
// than 16384 of them.
std::vector<std::string> open_handles() {
    std::vector<std::string> handles;
    std::wstring path(32768, L'\0');
    for (std::uintptr_t value = 4; value < 0x10000; value += 4) {
        const auto handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags) || GetFileType(handle) != FILE_TYPE_DISK) continue;
        const DWORD length =
            GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        std::string entry = std::to_string(value);
        if (length > 0 && length < path.size()) {
            entry.push_back(' ');
            entry.append(platform::narrow(std::wstring_view(path.data(), length)));
        }
        handles.push_back(std::move(entry));
    }
    return handles;
}

// Only a pipe counts: the handles the tests probe for are pipe ends, and
// the child's own start-up (loading shell32 to split its command line)
// opens handles of other kinds that may happen to carry the same number.
bool handle_is_open(std::uint64_t number) {
    const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != 0 && GetFileType(handle) == FILE_TYPE_PIPE;
}

}  // namespace child
