#pragma once
// Noticing that a thread has ended the process (a fatal signal or
// exception, exit, quick_exit) in time to report it. The thread that did it
// is stopped for good where it stands; a watcher thread made in advance
// hands the news on, and the caller ends the process once it has reported.

#include <chrono>
#include <cstddef>
#include <functional>

namespace platform {

struct fatal_error {
    enum class kind { crashed, exited };
    kind what = kind::crashed;
    // crashed: the signal or exception and, where there is one, the fault
    // address ("SIGSEGV (segmentation fault) at address 0x0"); exited: the
    // call, with its status where the C library tells it ("exit(3)").
    char description[128] = {};
    // The tag of the thread it happened on (fatal_error_site), or null for
    // a thread without one.
    void* thread_tag = nullptr;
};

// While alive, changes process-wide state: it installs handlers for
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (Windows: an unhandled
// exception filter, a first-chance handler for stack overflows only, and
// SIGABRT), and makes exit and quick_exit (Windows: exit; its C runtime
// here has no quick_exit) on any thread but the one that made the watch
// stop that thread (the C library cannot unregister exit handlers: they
// stay registered, inert, after the watch ends). The destructor restores
// every handler it replaced, unless a fatal error was met or hold() was
// called: the process is ending then, and every thread that meets another
// is stopped. One watch at a time.
//
// The first fatal error calls `on_fatal` once, on a thread made by the
// constructor; every thread that meets one is stopped for good. If the
// process still exists `give_up_after` later (reporting hung, or the
// thread that reports is the one stopped), it ends with `give_up_status`.
class fatal_error_watch {
public:
    // Throws std::system_error when the watcher cannot be made.
    fatal_error_watch(std::function<void(const fatal_error&)> on_fatal, std::chrono::milliseconds give_up_after,
                      int give_up_status);
    ~fatal_error_watch();
    fatal_error_watch(const fatal_error_watch&) = delete;

    // The process will end without returning from its run: from now on,
    // fatal errors and exits only stop their threads, unreported.
    void hold() noexcept;
    fatal_error_watch& operator=(const fatal_error_watch&) = delete;
};

// For its lifetime, the calling thread's fatal errors carry `tag`, and a
// stack overflow on it can still be reported (POSIX: an alternate signal
// stack, restored afterwards; Windows: a stack guarantee for the handler).
class fatal_error_site {
public:
    explicit fatal_error_site(void* tag) noexcept;
    ~fatal_error_site();
    fatal_error_site(const fatal_error_site&) = delete;
    fatal_error_site& operator=(const fatal_error_site&) = delete;

private:
    void* previous_tag_;
    // POSIX: the alternate signal stack set here, and the one it replaced.
    void* stack_ = nullptr;
    std::size_t stack_size_ = 0;
    void* previous_stack_ = nullptr;
    std::size_t previous_stack_size_ = 0;
    int previous_stack_flags_ = 0;
};

// Ends the process at once with `status`: no exit handlers, no static
// destructors, no waiting for threads that may be stuck (a stopped thread
// may hold any lock).
[[noreturn]] void end_process_now(int status) noexcept;

}  // namespace platform
