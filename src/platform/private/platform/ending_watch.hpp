#pragma once
// Noticing that a thread has ended the process (a fatal signal or
// exception, a stack overflow, exit, quick_exit) in time to report it. The
// thread that did it is stopped for good where it stands; a watcher thread
// made in advance hands the news on, and the caller ends the process once
// it has reported.

#include <chrono>
#include <cstddef>
#include <functional>

namespace platform {

struct fatal_ending {
    enum class kind { crashed, exited };
    kind what = kind::crashed;
    // crashed: the signal or exception and, where there is one, the fault
    // address ("SIGSEGV (segmentation fault) at address 0x0"); exited: the
    // call, with its status where the C library tells it ("exit(3)").
    char description[128] = {};
    // The tag of the thread it happened on (ending_watch_site), or null for
    // a thread without one.
    void* thread_tag = nullptr;
};

// While alive, changes process-wide state: it installs handlers for
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (Windows: an unhandled
// exception filter, a first-chance handler that takes stack overflows on
// the threads of an ending_watch_site only, and SIGABRT), and makes exit
// and quick_exit (Windows: exit; its C runtime here has no quick_exit) on
// any thread but the one that made the watch stop that thread (the C
// library cannot unregister exit handlers: they stay registered, inert,
// after the watch ends). One watch at a time.
//
// All of it belongs to the process that made the watch: in a process forked
// from it, a fatal signal takes its default action (the fork ends by its own
// signal) and exit is an ordinary exit.
//
// The destructor restores every handler it replaced, unless a fatal ending
// was detected or hold() was called: the process is ending then, and every
// thread that meets another ending is stopped.
//
// The first fatal ending starts the give-up bound and then calls
// `on_detected` once, on the watcher thread: it must not wait for a lock
// the stopped thread may hold (raise a wakeup, set a flag). If the process
// still exists `give_up_after` after the detection (the report hung, or
// the thread that reports is the one stopped), it ends with
// `give_up_status`.
class ending_watch {
public:
    // Throws std::system_error when the watcher cannot be made.
    ending_watch(std::function<void()> on_detected, std::chrono::milliseconds give_up_after, int give_up_status);
    ~ending_watch();
    ending_watch(const ending_watch&) = delete;
    ending_watch& operator=(const ending_watch&) = delete;

    // The fatal ending, once one was detected; null before. Stays valid and
    // unchanged from then on.
    const fatal_ending* detected() const noexcept;

    // The process will end without returning from its run: from now on,
    // fatal endings only stop their threads, unreported.
    void hold() noexcept;
};

// For its lifetime, the calling thread's fatal endings carry `tag`, and a
// stack overflow on it can still be reported (POSIX: an alternate signal
// stack, restored afterwards; Windows: a stack guarantee for the handler).
class ending_watch_site {
public:
    explicit ending_watch_site(void* tag) noexcept;
    ~ending_watch_site();
    ending_watch_site(const ending_watch_site&) = delete;
    ending_watch_site& operator=(const ending_watch_site&) = delete;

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
