#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

#include "platform/text.hpp"
#include "platform/thread.hpp"
#include "thread_stack.hpp"

namespace platform {

namespace {

// Linux limits thread names to 16 bytes including the terminating zero.
constexpr std::size_t max_name_bytes = 15;

}  // namespace

std::size_t usable_stack_size(std::size_t stack_size) noexcept {
    const std::size_t minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    if (stack_size < minimum) stack_size = minimum;
    // Some libcs want a multiple of the page size.
    const long page = sysconf(_SC_PAGESIZE);
    // Rounded up, it would wrap.
    if (page > 0 && stack_size > std::numeric_limits<std::size_t>::max() - static_cast<std::size_t>(page)) return 0;
    if (page > 0)
        stack_size = (stack_size + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page) *
                     static_cast<std::size_t>(page);
    return stack_size;
}

void set_current_thread_name(std::string_view name) noexcept {
    try {
        const std::string cut(utf8_prefix(name, max_name_bytes));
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

std::uint64_t current_thread_id() noexcept {
    return static_cast<std::uint64_t>(syscall(SYS_gettid));
}

namespace detail {

bool join_thread_within(std::uintptr_t handle, std::chrono::milliseconds wait) {
    // glibc's timed join takes a point on the real-time clock.
    timespec until{};
    ::clock_gettime(CLOCK_REALTIME, &until);
    const auto total = std::chrono::nanoseconds(until.tv_nsec) + wait;
    until.tv_sec += static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(total).count());
    until.tv_nsec = static_cast<long>((total % std::chrono::seconds(1)).count());
    return ::pthread_timedjoin_np(static_cast<pthread_t>(handle), nullptr, &until) == 0;
}

}  // namespace detail

bool is_thread_limit_error(const std::error_code& error) noexcept {
    // pthread_create reports EAGAIN for RLIMIT_NPROC, threads-max and
    // exhausted kernel resources alike.
    return error == std::errc::resource_unavailable_try_again;
}

}  // namespace platform
