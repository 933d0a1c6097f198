#include <windows.h>

#include <pthread.h>

#include <limits>
#include <memory>
#include <string>

#include "platform/text.hpp"
#include "platform/thread.hpp"
#include "thread_stack.hpp"

namespace platform {

namespace {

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

// winpthreads rounds and checks the size itself, but hands it to the C
// runtime as an unsigned int, which would cut a larger one.
std::size_t usable_stack_size(std::size_t stack_size) noexcept {
    return stack_size > std::numeric_limits<unsigned>::max() ? 0 : stack_size;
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

std::uint64_t current_thread_id() noexcept {
    return GetCurrentThreadId();
}

namespace detail {

bool join_thread_within(std::uintptr_t handle, std::chrono::milliseconds wait) {
    // winpthreads runs each pthread on a Windows thread, whose handle can
    // be waited for with a timeout; the join after it returns at once.
    const pthread_t thread = static_cast<pthread_t>(handle);
    const auto native = static_cast<HANDLE>(pthread_gethandle(thread));
    if (native != nullptr && WaitForSingleObject(native, static_cast<DWORD>(wait.count())) != WAIT_OBJECT_0) return false;
    return pthread_join(thread, nullptr) == 0;
}

}  // namespace detail

bool is_thread_limit_error(const std::error_code& error) noexcept {
    // The thread library reports exhausted resources as EAGAIN.
    if (error == std::errc::resource_unavailable_try_again) return true;
    // CreateThread reports an exhausted address space or thread quota as a
    // lack of memory.
    if (error.category() != std::system_category()) return false;
    switch (error.value()) {
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_MAX_THRDS_REACHED:
        case ERROR_COMMITMENT_LIMIT:
            return true;
        default:
            return false;
    }
}

}  // namespace platform
