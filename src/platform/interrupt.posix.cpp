#include "platform/interrupt.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "blocked_signals.posix.hpp"
#include "child_group.hpp"
#include "cleanup_registry.hpp"
#include "left_processes.posix.hpp"
#include "ending_watch_state.hpp"
#include "platform/ending_watch.hpp"
#include "platform/wakeup.hpp"

namespace platform {

namespace {

// The signals that end the run.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

bool is_ending(int signal) {
    for (const int each : ending_signals) {
        if (each == signal) return true;
    }
    return false;
}

bool ignored_from_the_start(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void set_action(int signal, void (*handler)(int)) noexcept {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Case threads get the handler too: let their calls carry on.
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

// The handler only writes the signal's number into this pipe (write is
// async-signal-safe); the interrupt thread reads it and does the work, so
// the cleanup may take locks like any other code. Handled rather than
// blocked, because exec resets a handled signal to its default action
// while it keeps a blocked one blocked: every process a case starts by its
// own means begins with the signals as our parent gave them to us.
int signal_pipe_read = -1;
int signal_pipe_write = -1;  // non-blocking: a handler never waits
// A fork of this process (a case's child that has not exec'd yet, or
// never does) inherits the handler and the pipe, but a signal it receives
// is its own.
pid_t handling_process = 0;
// Written by the cleanup when it is done; no signal has the number 0.
constexpr unsigned char cleanup_finished = 0;

extern "C" void on_signal(int signal) {
    const int saved_errno = errno;
    if (::getpid() == handling_process) {
        const auto number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t ignored = ::write(signal_pipe_write, &number, 1);
    } else {
        // In the fork: the default action, once this handler returns and
        // unblocks the signal.
        set_action(signal, SIG_DFL);
        ::raise(signal);
    }
    errno = saved_errno;
}

// A fork of this process begins with the default actions again, as after
// exec: the handlers serve only us. (Runs in the child of fork, where only
// async-signal-safe calls may be made; on_signal covers the moment before.)
extern "C" void default_actions_in_the_fork() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == on_signal) {
            set_action(signal, SIG_DFL);
        }
    }
}

// The interrupt thread also watches for the fatal endings of an ending
// watch: one thread less for every run. Made before the thread starts, and
// offered to a watch once it runs.
const wakeup* ending_wake = nullptr;
std::atomic<bool> watching_for_endings{false};
// Once an ending was handed on: the bound the process is held to.
std::optional<detail::ending_bound> ending_bound;
bool ending_seen = false;  // the wakeup stays raised: watched until then

// Milliseconds for poll until `at`, rounded up; 0 once it has passed.
int milliseconds_until(std::chrono::steady_clock::time_point at) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

// The next byte from the pipe: a signal number, or cleanup_finished;
// nothing once `deadline` has passed. An ending seen meanwhile is handed
// on, and the process ends at its bound whatever the signals do.
std::optional<int> next_signal(std::optional<std::chrono::steady_clock::time_point> deadline) {
    for (;;) {
        if (ending_bound && milliseconds_until(ending_bound->at) == 0) end_process_now(ending_bound->status);
        int timeout_ms = -1;
        if (deadline) {
            timeout_ms = milliseconds_until(*deadline);
            if (timeout_ms == 0) return std::nullopt;
        }
        if (ending_bound) {
            const int until_bound = milliseconds_until(ending_bound->at);
            timeout_ms = timeout_ms < 0 ? until_bound : std::min(timeout_ms, until_bound);
        }
        // poll leaves out an entry whose descriptor is negative.
        const int ending_fd = ending_wake != nullptr && !ending_seen ? static_cast<int>(ending_wake->native()) : -1;
        pollfd watched[2] = {{signal_pipe_read, POLLIN, 0}, {ending_fd, POLLIN, 0}};
        if (::poll(watched, 2, timeout_ms) <= 0) continue;  // EINTR, or time to check the deadlines
        if (watched[1].revents != 0) {
            ending_seen = true;
            ending_bound = detail::hand_on_ending();
        }
        if (watched[0].revents == 0) continue;
        unsigned char number = 0;
        if (::read(signal_pipe_read, &number, 1) == 1) return number;
    }
}

// A cleanup that has not finished within the bound is taken to hang (a
// report that cannot be written, a removal stuck in the file system): the
// run ends without it rather than never. So does a third ending signal.
std::chrono::milliseconds cleanup_bound = default_cleanup_bound;
constexpr int signals_to_give_up = 3;

[[noreturn]] void end_by(int signal) {
    if (signal == SIGQUIT) {
        // Its default action also dumps core; a dump of a run that has
        // cleaned up after itself only fills the disk.
        struct rlimit none {};
        ::setrlimit(RLIMIT_CORE, &none);
    }
    set_action(signal, SIG_DFL);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached: the default action ends the process
}

// Ctrl-Z: the children live in groups of their own, which the terminal
// does not stop; stop them, then ourselves. A signal this thread sends to
// itself is taken before the call returns, so raise returns only once we
// have been continued (fg): the children are continued with us then.
// SIGCONT continues them too, for a stop that did not come through here.
void stop_with_children() {
    detail::signal_children(SIGTSTP);
    ::raise(SIGSTOP);
    detail::signal_children(SIGCONT);
}

// The run groups first, then whatever else is still a child of this
// process: what a case started outside its run groups, daemons that
// left them and were handed to this process included.
void stop_every_child() {
    detail::signal_children(SIGKILL);
    detail::kill_every_child();
}

// Job control until the first ending signal; then the cleanup, on a thread
// of its own, while further signals are only counted.
void handle_signals() {
    int first = 0;
    while (first == 0) {
        const int signal = next_signal(std::nullopt).value_or(0);
        if (signal == SIGTSTP) {
            stop_with_children();
        } else if (signal == SIGCONT) {
            detail::signal_children(SIGCONT);
        } else if (is_ending(signal)) {
            first = signal;
        }
    }
    detail::mark_interrupted();
    std::thread([] {
        detail::close_and_clean(stop_every_child);
        [[maybe_unused]] const ssize_t ignored = ::write(signal_pipe_write, &cleanup_finished, 1);
    }).detach();

    const auto deadline = std::chrono::steady_clock::now() + cleanup_bound;
    int received = 1;
    while (received < signals_to_give_up) {
        const auto signal = next_signal(deadline);
        if (!signal || *signal == cleanup_finished) break;
        if (is_ending(*signal)) ++received;
        if (*signal == SIGCONT) detail::signal_children(SIGCONT);
    }
    end_by(first);
}

// Inherited state that would break the run: with SIGCHLD ignored the
// kernel reaps our children itself and waiting for one fails, and a
// blocked signal would never reach us.
void reset_inherited_signal_state() {
    if (ignored_from_the_start(SIGCHLD)) set_action(SIGCHLD, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

// Blocks signals in the calling thread while it lives.
bool open_signal_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    signal_pipe_read = fds[0];
    signal_pipe_write = fds[1];
    return true;
}

}  // namespace

void end_cleanly_on_interrupt(std::chrono::milliseconds bound) {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    cleanup_bound = bound;
    reset_inherited_signal_state();
    std::vector<int> handled;
    for (const int signal : ending_signals) {
        if (!ignored_from_the_start(signal)) handled.push_back(signal);
    }
    if (!ignored_from_the_start(SIGTSTP)) {
        handled.push_back(SIGTSTP);
        handled.push_back(SIGCONT);
    }
    detail::hold_exit_during_cleanup();
    bool handling = false;
    {
        // Held off until the handlers are in place; one that arrives
        // meanwhile reaches the handler once they are unblocked.
        const detail::blocked_signals until_handled(handled);
        // Without the pipe (no descriptor left at start) the signals keep
        // their default actions, and the guard still ends the children.
        handling = open_signal_pipe();
        if (handling) {
            try {
                ending_wake = new wakeup;
            } catch (const std::system_error&) {
                // An ending watch then makes a thread of its own.
            }
            handling_process = ::getpid();
            ::pthread_atfork(nullptr, nullptr, default_actions_in_the_fork);
            for (const int signal : handled) set_action(signal, on_signal);
        }
    }
    // A guard with no child to end would be a fork for nothing: a run of
    // cases that start none never forks it.
    detail::guard_from_the_first_child();
    // Started with nothing blocked, as every thread it starts later.
    if (handling) {
        std::thread(handle_signals).detach();
        watching_for_endings.store(ending_wake != nullptr);
    }
}

namespace detail {

const wakeup* wakeup_watched_with_interrupts() noexcept {
    return watching_for_endings.load() && handling_process == ::getpid() ? ending_wake : nullptr;
}

}  // namespace detail

void end_children_with_this_process() noexcept {
    detail::guard_from_the_first_run_group();
}

void clean_up_now() noexcept {
    detail::close_and_clean(stop_every_child);
}

}  // namespace platform
