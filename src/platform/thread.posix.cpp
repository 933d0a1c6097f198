#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/thread.hpp"

namespace platform {

namespace {

// Linux limits thread names to 16 bytes including the terminating zero.
constexpr std::size_t max_name_bytes = 15;

struct attr_guard {
    pthread_attr_t attr;
    attr_guard() { pthread_attr_init(&attr); }
    ~attr_guard() { pthread_attr_destroy(&attr); }
};

extern "C" void* thread_entry(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return nullptr;
}

pthread_t to_native(std::uintptr_t handle) { return static_cast<pthread_t>(handle); }

}  // namespace

os_thread start_thread(std::size_t stack_size, std::function<void()> body) {
    attr_guard guard;
    const std::size_t minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    if (stack_size < minimum) stack_size = minimum;
    // Some libcs want a multiple of the page size.
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0) stack_size = (stack_size + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page) *
                               static_cast<std::size_t>(page);
    if (const int error = pthread_attr_setstacksize(&guard.attr, stack_size); error != 0)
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

void os_thread::detach() noexcept {
    if (!started_) return;
    started_ = false;
    pthread_detach(to_native(handle_));
}

void set_current_thread_name(std::string_view name) noexcept {
    try {
        const std::string cut(truncate_utf8(name, max_name_bytes));
        pthread_setname_np(pthread_self(), cut.c_str());
    } catch (...) {
        // Naming is cosmetic; an allocation failure here changes nothing.
    }
}

std::size_t available_processors() noexcept {
    // The affinity mask, not the machine's count: taskset and container
    // CPU sets narrow it.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return static_cast<std::size_t>(CPU_COUNT(&set));
}

std::uint64_t current_thread_id() noexcept { return static_cast<std::uint64_t>(syscall(SYS_gettid)); }

bool is_thread_limit_error(const std::error_code& error) noexcept {
    // pthread_create reports EAGAIN for RLIMIT_NPROC, threads-max and
    // exhausted kernel resources alike.
    return error == std::errc::resource_unavailable_try_again;
}

}  // namespace platform
