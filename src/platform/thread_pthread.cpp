// Case threads on both platforms come from the POSIX thread library (on
// Windows the C++ runtime's own winpthreads) rather than from CreateThread:
// its bookkeeping of thread-specific data, which exception handling uses,
// then runs on each thread's own exit path. For threads it did not create
// it runs from a loader callback instead, and a run with several such
// threads occasionally left its key lock held, so the process hung in its
// exit handlers.

#include <pthread.h>

#include <memory>

#include "platform/thread.hpp"
#include "thread_stack.hpp"

namespace platform {

namespace {

extern "C" void* thread_entry(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return nullptr;
}

pthread_t to_native(std::uintptr_t handle) {
    return static_cast<pthread_t>(handle);
}

struct attr_guard {
    pthread_attr_t attr;
    attr_guard() {
        if (const int error = pthread_attr_init(&attr); error != 0)
            throw thread_spawn_error(std::error_code(error, std::generic_category()), false);
    }
    attr_guard(const attr_guard&) = delete;
    attr_guard& operator=(const attr_guard&) = delete;
    ~attr_guard() { pthread_attr_destroy(&attr); }
};

}  // namespace

os_thread start_thread(std::size_t stack_size, std::function<void()> body) {
    attr_guard guard;
    const std::size_t usable = usable_stack_size(stack_size);
    if (usable == 0) throw thread_spawn_error(std::make_error_code(std::errc::invalid_argument), false);
    if (const int error = pthread_attr_setstacksize(&guard.attr, usable); error != 0)
        throw thread_spawn_error(std::error_code(error, std::generic_category()), false);

    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread{};
    if (const int error = pthread_create(&thread, &guard.attr, thread_entry, owned.get()); error != 0) {
        const std::error_code code(error, std::generic_category());
        throw thread_spawn_error(code, is_thread_limit_error(code));
    }
    owned.release();  // the thread owns it now
    return os_thread(static_cast<std::uintptr_t>(thread));
}

void os_thread::join() {
    if (!started_) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "join");
    started_ = false;
    if (const int error = pthread_join(to_native(handle_), nullptr); error != 0)
        throw std::system_error(std::error_code(error, std::generic_category()), "join");
}

bool os_thread::join_within(std::chrono::milliseconds wait) {
    if (!started_) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "join");
    if (!detail::join_thread_within(handle_, wait)) return false;
    started_ = false;
    return true;
}

void os_thread::detach() noexcept {
    if (!started_) return;
    started_ = false;
    pthread_detach(to_native(handle_));
}

}  // namespace platform
