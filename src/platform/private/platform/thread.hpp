#pragma once
// Threads with a chosen stack size and an OS-visible name. std::thread
// cannot set the stack size, so case threads are created here with the
// platform's own call.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <system_error>

namespace platform {

// Thrown when a thread cannot be created.
class thread_spawn_error : public std::system_error {
public:
    thread_spawn_error(std::error_code code, bool limit_reached)
        : std::system_error(code, "cannot create a thread"), limit_reached_(limit_reached) {}
    // True when the system's thread limit (or the memory for a new thread)
    // was exhausted: the caller may do the work itself instead.
    bool limit_reached() const noexcept { return limit_reached_; }

private:
    bool limit_reached_;
};

// Owning handle of a running thread. Destroying a handle that was not
// joined releases the OS handle and lets the thread run on (detaches it).
class os_thread {
public:
    os_thread() = default;
    os_thread(os_thread&& other) noexcept;
    os_thread& operator=(os_thread&& other) noexcept;
    os_thread(const os_thread&) = delete;
    os_thread& operator=(const os_thread&) = delete;
    ~os_thread();

    bool joinable() const noexcept { return started_; }
    // Waits for the thread to end and releases the handle.
    void join();
    // Joins the thread if it ends within `wait`; otherwise leaves it
    // running and joinable, and returns false.
    bool join_within(std::chrono::milliseconds wait);
    void detach() noexcept;

    explicit os_thread(std::uintptr_t handle) noexcept : handle_(handle), started_(true) {}

private:
    std::uintptr_t handle_ = 0;  // pthread_t or HANDLE
    bool started_ = false;
};

// Starts `body` on a new thread with a stack of `stack_size` bytes (rounded
// up as the platform requires). Throws thread_spawn_error.
os_thread start_thread(std::size_t stack_size, std::function<void()> body);

// Gives the calling thread a name that debuggers and process tools show.
// Best effort: where the platform limits the length (15 bytes on Linux) the
// name is cut at a character boundary; failures are ignored.
void set_current_thread_name(std::string_view name) noexcept;

// The number of logical processors this process may run on (its affinity
// mask), or 0 when the system does not say.
std::size_t available_processors() noexcept;

// The operating system's numeric id of the calling thread.
std::uint64_t current_thread_id() noexcept;

namespace detail {
// Per platform: joins `handle` (a pthread_t) if it ends within `wait`.
bool join_thread_within(std::uintptr_t handle, std::chrono::milliseconds wait);
}  // namespace detail

// Whether a thread-creation error means "limit reached". Per platform.
bool is_thread_limit_error(const std::error_code& error) noexcept;

}  // namespace platform
