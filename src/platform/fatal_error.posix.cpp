#include "platform/fatal_error.hpp"

#include "fixed_text.hpp"
#include "signal_names.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t fatal_signal_count = sizeof fatal_signals / sizeof fatal_signals[0];

// A plain pointer: trivially destructible thread-locals only (see the
// harness's capture for why), and one a signal handler may read.
thread_local void* current_tag = nullptr;

// What the handlers need, all in static storage so that nothing is
// allocated once a thread has crashed: the heap may be what broke.
struct watch_state {
    std::atomic<bool> active{false};
    std::atomic<bool> taken{false};  // the first fatal error is reported, the rest only stopped
    fatal_error error;
    int wake_read = -1;
    int wake_write = -1;
    pthread_t owner{};  // the thread that made the watch: its exit is its own
    struct sigaction previous[fatal_signal_count];
};
watch_state state;

constexpr char wake_fatal = 'f';
constexpr char wake_stop = 's';

// Stops the calling thread for good, taking no signal: the kernel hands
// process-wide signals to the other threads.
[[noreturn]] void stop_this_thread() noexcept {
    sigset_t all;
    sigfillset(&all);
    for (;;) ::sigsuspend(&all);
}

void wake(char what) noexcept {
    const int saved = errno;
    while (::write(state.wake_write, &what, 1) < 0 && errno == EINTR) {}
    errno = saved;
}


// Takes the one report there is; every other thread that ends the process
// meanwhile is only stopped.
bool take_report() noexcept {
    return !state.taken.exchange(true);
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
    if (!take_report()) stop_this_thread();
    detail::fixed_text text{state.error.description, sizeof state.error.description};
    detail::add_signal_name(text, signal);
    // A positive code: the kernel raised it for a fault at that address;
    // raise(), kill() and abort() give none.
    if (signal != SIGABRT && info != nullptr && info->si_code > 0) {
        text.add(" at address ");
        text.add_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
    state.error.what = fatal_error::kind::crashed;
    state.error.thread_tag = current_tag;
    wake(wake_fatal);
    stop_this_thread();
}

// exit and quick_exit: only while a watch is on, and not on the thread
// that made it (ending the process is its own business).
void on_process_exit(const char* call, const int* status) noexcept {
    if (!state.active.load() || (current_tag == nullptr && ::pthread_equal(::pthread_self(), state.owner))) return;
    if (!take_report()) stop_this_thread();
    detail::fixed_text text{state.error.description, sizeof state.error.description};
    text.add(call);
    text.add("(");
    if (status != nullptr) text.add_decimal(*status);
    text.add(")");
    state.error.what = fatal_error::kind::exited;
    state.error.thread_tag = current_tag;
    wake(wake_fatal);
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

// The watcher: waits for a fatal error (or the end of the watch), reports
// it, and gives the report a bounded time.
void watch(int wake_read, std::function<void(const fatal_error&)> on_fatal, std::chrono::milliseconds give_up_after,
           int give_up_status) {
    char what = 0;
    for (;;) {
        const ssize_t got = ::read(wake_read, &what, 1);
        if (got == 1 || (got < 0 && errno != EINTR)) break;
        if (got == 0) return;
    }
    if (what != wake_fatal) return;
    on_fatal(state.error);
    std::this_thread::sleep_for(give_up_after);
    end_process_now(give_up_status);
}

std::thread watcher;

}  // namespace

fatal_error_watch::fatal_error_watch(std::function<void(const fatal_error&)> on_fatal,
                                     std::chrono::milliseconds give_up_after, int give_up_status) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::system_category(), "cannot create a pipe");
    state.wake_read = fds[0];
    state.wake_write = fds[1];
    state.taken.store(false);
    state.owner = ::pthread_self();
    watcher = std::thread(watch, fds[0], std::move(on_fatal), give_up_after, give_up_status);
    register_exit_handlers_once();

    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    // On the alternate stack, so a stack overflow still finds room; the
    // other fatal signals stay blocked while one is handled.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : fatal_signals) sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < fatal_signal_count; ++i) ::sigaction(fatal_signals[i], &action, &state.previous[i]);
    state.active.store(true);
}

fatal_error_watch::~fatal_error_watch() {
    if (state.taken.load()) {
        // The process is ending: the watcher keeps its bound on the report,
        // and the handlers stay to stop any other thread that would end it.
        watcher.detach();
        return;
    }
    state.active.store(false);
    for (std::size_t i = 0; i < fatal_signal_count; ++i) ::sigaction(fatal_signals[i], &state.previous[i], nullptr);
    wake(wake_stop);
    watcher.join();
    ::close(state.wake_read);
    ::close(state.wake_write);
}

void fatal_error_watch::hold() noexcept {
    state.taken.store(true);
}

namespace {

// Room for the handler and what it calls, whatever the platform's minimum.
std::size_t alternate_stack_size() noexcept {
    const long minimum = ::sysconf(_SC_SIGSTKSZ);
    const std::size_t wanted = 64 * 1024;
    return minimum > 0 && static_cast<std::size_t>(minimum) > wanted ? static_cast<std::size_t>(minimum) : wanted;
}

}  // namespace

fatal_error_site::fatal_error_site(void* tag) noexcept : previous_tag_(current_tag) {
    current_tag = tag;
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

fatal_error_site::~fatal_error_site() {
    current_tag = previous_tag_;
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
