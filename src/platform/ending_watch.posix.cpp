#include "platform/ending_watch.hpp"

#include "ending_watch_state.hpp"
#include "fixed_text.hpp"
#include "signal_names.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace detail {

namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t fatal_signal_count = sizeof fatal_signals / sizeof fatal_signals[0];

struct sigaction previous_actions[fatal_signal_count];
// The process and the thread that made the watch. A fork of this process
// inherits the handlers and the exit hooks, but its endings are its own;
// the thread that made the watch may end the process as it likes.
std::atomic<pid_t> owner_process{0};
pthread_t owner_thread{};

bool in_owner_process() noexcept {
    return ::getpid() == owner_process.load();
}

// In a fork: the default action, once this handler returns and unblocks
// the signal (a fault met again on return ends the process the same way).
void take_default_action(int signal) noexcept {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
    if (!in_owner_process()) {
        const int saved = errno;
        take_default_action(signal);
        errno = saved;
        return;
    }
    if (!take_ending()) stop_this_thread();
    fixed_text text{watch_state.ending.description, sizeof watch_state.ending.description};
    add_signal_name(text, signal);
    // A positive code: the kernel raised it for a fault at that address;
    // raise(), kill() and abort() give none.
    if (signal != SIGABRT && info != nullptr && info->si_code > 0) {
        text.add(" at address ");
        text.add_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
    report_ending(fatal_ending::kind::crashed);
    stop_this_thread();
}

// exit and quick_exit: only while a watch is on, in its process, and not
// on the thread that made it (ending the process is its own business).
void on_process_exit(const char* call, const int* status) noexcept {
    if (!watch_state.active.load() || !in_owner_process()) return;
    if (ending_tag == nullptr && ::pthread_equal(::pthread_self(), owner_thread)) return;
    if (!take_ending()) stop_this_thread();
    fixed_text text{watch_state.ending.description, sizeof watch_state.ending.description};
    text.add(call);
    text.add("(");
    if (status != nullptr) text.add_decimal(*status);
    text.add(")");
    report_ending(fatal_ending::kind::exited);
    stop_this_thread();
}

// glibc's on_exit hands its handlers the status given to exit; at_quick_exit
// has no such form.
void on_exit_called(int status, void*) {
    on_process_exit("exit", &status);
}

void on_quick_exit_called() {
    on_process_exit("quick_exit", nullptr);
}

void register_exit_handlers_once() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        ::on_exit(on_exit_called, nullptr);
        std::at_quick_exit(on_quick_exit_called);
    });
}

}  // namespace

// Takes no signal: the kernel hands process-wide signals to the other threads.
void stop_this_thread() noexcept {
    sigset_t all;
    sigfillset(&all);
    for (;;) ::sigsuspend(&all);
}

void wait_raised(const wakeup& wake) noexcept {
    pollfd readable{static_cast<int>(wake.native()), POLLIN, 0};
    while (::poll(&readable, 1, -1) < 0 && errno == EINTR) {}
}

void install_ending_handlers() {
    owner_process.store(::getpid());
    owner_thread = ::pthread_self();
    register_exit_handlers_once();
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    // On the alternate stack, so a stack overflow still finds room; the
    // other fatal signals stay blocked while one is handled.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : fatal_signals) sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < fatal_signal_count; ++i) ::sigaction(fatal_signals[i], &action, &previous_actions[i]);
}

void remove_ending_handlers() noexcept {
    for (std::size_t i = 0; i < fatal_signal_count; ++i) ::sigaction(fatal_signals[i], &previous_actions[i], nullptr);
}

}  // namespace detail

namespace {

// Room for the handler and what it calls, whatever the platform's minimum.
std::size_t alternate_stack_size() noexcept {
    const long minimum = ::sysconf(_SC_SIGSTKSZ);
    const std::size_t wanted = 64 * 1024;
    return minimum > 0 && static_cast<std::size_t>(minimum) > wanted ? static_cast<std::size_t>(minimum) : wanted;
}

}  // namespace

ending_watch_site::ending_watch_site(void* tag) noexcept : previous_tag_(detail::ending_tag) {
    detail::ending_tag = tag;
    const std::size_t size = alternate_stack_size();
    void* const memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;  // a stack overflow then ends the process unreported
    stack_t wanted{};
    wanted.ss_sp = memory;
    wanted.ss_size = size;
    stack_t previous{};
    if (::sigaltstack(&wanted, &previous) != 0) {
        ::munmap(memory, size);
        return;
    }
    stack_ = memory;
    stack_size_ = size;
    previous_stack_ = previous.ss_sp;
    previous_stack_size_ = previous.ss_size;
    previous_stack_flags_ = previous.ss_flags;
}

ending_watch_site::~ending_watch_site() {
    detail::ending_tag = previous_tag_;
    if (stack_ == nullptr) return;
    stack_t previous{};
    previous.ss_sp = previous_stack_;
    previous.ss_size = previous_stack_size_;
    previous.ss_flags = previous_stack_flags_ & SS_DISABLE;
    ::sigaltstack(&previous, nullptr);
    ::munmap(stack_, stack_size_);
}

void end_process_now(int status) noexcept {
    ::_exit(status);
}

}  // namespace platform
