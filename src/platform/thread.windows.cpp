#include <windows.h>

#include <memory>
#include <string>

#include "platform/text.hpp"
#include "platform/thread.hpp"

namespace platform {

namespace {

DWORD WINAPI thread_entry(LPVOID raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return 0;
}

HANDLE to_native(std::uintptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// SetThreadDescription exists from Windows 10 1607 on; look it up at run
// time so the executable still starts where it is missing.
using set_description_fn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

set_description_fn find_set_description() noexcept {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<set_description_fn>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
}

}  // namespace

os_thread start_thread(std::size_t stack_size, std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    // STACK_SIZE_PARAM_IS_A_RESERVATION: reserve the whole stack; only the
    // touched part is committed, as for the main thread.
    HANDLE thread = CreateThread(nullptr, stack_size, thread_entry, owned.get(), STACK_SIZE_PARAM_IS_A_RESERVATION,
                                 nullptr);
    if (thread == nullptr) {
        const std::error_code code(static_cast<int>(GetLastError()), std::system_category());
        throw thread_spawn_error(code, is_thread_limit_error(code));
    }
    owned.release();  // the thread owns it now
    return os_thread(reinterpret_cast<std::uintptr_t>(thread));
}

void os_thread::join() {
    if (!started_) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "join");
    started_ = false;
    const DWORD waited = WaitForSingleObject(to_native(handle_), INFINITE);
    const DWORD error = GetLastError();
    CloseHandle(to_native(handle_));
    if (waited != WAIT_OBJECT_0)
        throw std::system_error(std::error_code(static_cast<int>(error), std::system_category()), "join");
}

void os_thread::detach() noexcept {
    if (!started_) return;
    started_ = false;
    CloseHandle(to_native(handle_));
}

void set_current_thread_name(std::string_view name) noexcept {
    static const set_description_fn set_description = find_set_description();
    if (set_description == nullptr) return;
    try {
        set_description(GetCurrentThread(), widen(name).c_str());
    } catch (...) {
        // Naming is cosmetic.
    }
}

std::size_t available_processors() noexcept {
    // The process's affinity mask covers its processor group (at most 64
    // processors), which is where its threads run unless moved.
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) return 0;
    std::size_t count = 0;
    for (; process_mask != 0; process_mask &= process_mask - 1) ++count;
    return count;
}

std::uint64_t current_thread_id() noexcept { return GetCurrentThreadId(); }

bool is_thread_limit_error(const std::error_code& error) noexcept {
    // CreateThread reports an exhausted address space or thread quota as a
    // lack of memory.
    if (error.category() != std::system_category()) return false;
    switch (error.value()) {
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_MAX_THRDS_REACHED:
        case ERROR_COMMITMENT_LIMIT: return true;
        default: return false;
    }
}

}  // namespace platform
