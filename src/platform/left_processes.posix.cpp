#include "platform/left_processes.hpp"

#include "child_group.hpp"
#include "left_processes.posix.hpp"
#include "process_descriptor.posix.hpp"
#include "unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace platform {

namespace {

using detail::open_process_descriptor;
using detail::signal_process_descriptor;
using detail::unique_fd;
using clock = std::chrono::steady_clock;

// How long a sweep may wait for what it killed to end: a killed process
// ends within moments, unless the machine is badly loaded; one that cannot
// be killed (another user's) must not hold the run for good.
constexpr auto sweep_bound = std::chrono::seconds(5);
// A command line in a report: enough to tell the program.
constexpr std::size_t command_line_limit = 256;

std::optional<pid_t> number_in(std::string_view text) {
    pid_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

// Reads a small file of /proc whole; empty when it cannot be read.
std::string read_proc_file(const std::string& path) {
    std::string text;
    const unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return text;
    char buffer[1024];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > 4 * command_line_limit) break;
    }
    return text;
}

struct process_state {
    char state = '?';
    pid_t parent = 0;
};

// "PID (NAME) STATE PPID ...", where NAME may hold anything: the fields
// are read after its last parenthesis.
std::optional<process_state> state_of(pid_t pid) {
    const std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) return std::nullopt;
    process_state found;
    found.state = stat[close + 2];
    const auto parent_start = close + 4;
    const auto parent_end = stat.find(' ', parent_start);
    const auto parent = number_in(std::string_view(stat).substr(parent_start, parent_end - parent_start));
    if (!parent) return std::nullopt;
    found.parent = *parent;
    return found;
}

bool ended(char state) {
    return state == 'Z' || state == 'X';
}

template <class Each>
void for_each_process(Each each) {
    DIR* const proc = ::opendir("/proc");
    if (proc == nullptr) return;
    while (const dirent* entry = ::readdir(proc)) {
        if (const auto pid = number_in(entry->d_name)) each(*pid);
    }
    ::closedir(proc);
}

std::vector<pid_t> children_of(pid_t self) {
    std::vector<pid_t> children;
    for_each_process([&](pid_t pid) {
        if (const auto state = state_of(pid); state && state->parent == self) children.push_back(pid);
    });
    return children;
}

std::string command_line_of(pid_t pid) {
    std::string text = read_proc_file("/proc/" + std::to_string(pid) + "/cmdline");
    while (!text.empty() && text.back() == '\0') text.pop_back();
    std::replace(text.begin(), text.end(), '\0', ' ');
    if (text.size() > command_line_limit) text.resize(command_line_limit);
    return text;
}

// A child of this process, held by a descriptor opened before it was seen
// to be our child: whatever it is, it is ours, and stays the one signalled.
struct held_child {
    pid_t pid = 0;
    unique_fd process;
    bool running = false;
    bool signalled = false;
};

std::optional<held_child> hold_child(pid_t pid, pid_t self) {
    held_child held{pid, open_process_descriptor(pid), false, false};
    if (held.process.get() < 0) return std::nullopt;
    const auto state = state_of(pid);
    if (!state || state->parent != self) return std::nullopt;
    // Still there after the look: the look was at the process the
    // descriptor holds, not at a later one with its id.
    if (!signal_process_descriptor(held.process, 0)) return std::nullopt;
    held.running = !ended(state->state);
    return held;
}

// True once the process has ended (its descriptor reads as ready).
bool wait_until_ended(const unique_fd& process, clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
        pollfd watched{process.get(), POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

#ifndef P_PIDFD
constexpr idtype_t P_PIDFD = static_cast<idtype_t>(3);
#endif

// Reaps the ended child: by its descriptor where the kernel can (5.4),
// else by its id, which cannot have been reused while the descriptor
// held the unreaped process.
void reap(const held_child& child) noexcept {
    siginfo_t info{};
    if (::waitid(P_PIDFD, static_cast<id_t>(child.process.get()), &info, WEXITED | WNOHANG) == 0) return;
    if (errno == EINVAL) {
        int status = 0;
        ::waitpid(child.pid, &status, WNOHANG);
    }
}

// The rounds shared by both sweeps: kill the running children, wait for
// them to end, look again, since each one ended may have left children of
// its own to this process.
// A child whose id is `spared` is left alone.
template <class Ended>
void sweep_children(bool include_ended, Ended on_ended, pid_t spared = 0) {
    const pid_t self = ::getpid();
    const auto deadline = clock::now() + sweep_bound;
    while (clock::now() < deadline) {
        std::vector<held_child> held;
        for (const pid_t pid : children_of(self)) {
            if (pid == spared) continue;
            auto child = hold_child(pid, self);
            if (!child || (!child->running && !include_ended)) continue;
            held.push_back(std::move(*child));
        }
        if (held.empty()) return;
        for (held_child& child : held) {
            if (!child.running) continue;
            on_ended(child, command_line_of(child.pid));
            // One this process may not signal is not waited for. One that
            // is gone already (another thread reaped it since it was seen)
            // has handed its children to this process: the next round
            // finds them, so the sweep must not stop here.
            child.signalled = signal_process_descriptor(child.process, SIGKILL) || errno == ESRCH;
        }
        bool all_ended = true;
        for (held_child& child : held) {
            if (child.running && !child.signalled) {
                all_ended = false;
                continue;
            }
            if (!wait_until_ended(child.process, deadline)) {
                all_ended = false;
                continue;
            }
            if (include_ended) reap(child);
        }
        if (!all_ended) return;
        // Without reaping, an ended child stays one: only a round that
        // found a running one can have more to find.
        if (!include_ended && std::none_of(held.begin(), held.end(), [](const held_child& c) { return c.running; }))
            return;
    }
}

bool holds_pipe(pid_t pid, std::string_view link) {
    const std::string directory = "/proc/" + std::to_string(pid) + "/fd";
    DIR* const fds = ::opendir(directory.c_str());
    if (fds == nullptr) return false;
    bool holds = false;
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.') continue;
        char target[64];
        const std::string path = directory + "/" + entry->d_name;
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length > 0 && std::string_view(target, static_cast<std::size_t>(length)) == link) {
            holds = true;
            break;
        }
    }
    ::closedir(fds);
    return holds;
}

// Whether this process has a child other than `spared`, from the lists of
// children the kernel keeps per thread (Linux): a look at a few small
// files where a sweep reads every process's. True where they cannot be
// read, so that the sweep itself looks.
bool has_child_but(pid_t spared) {
    DIR* const tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return true;
    bool found = false;
    bool readable = true;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/children";
        if (::access(path.c_str(), R_OK) != 0) {
            readable = false;
            break;
        }
        const std::string children = read_proc_file(path);
        std::size_t start = 0;
        while (start < children.size()) {
            auto end = children.find(' ', start);
            if (end == std::string::npos) end = children.size();
            const auto pid = number_in(std::string_view(children).substr(start, end - start));
            if (pid && *pid != spared) found = true;
            start = end + 1;
        }
        if (found) break;
    }
    ::closedir(tasks);
    return found || !readable;
}

}  // namespace

void adopt_orphaned_descendants() noexcept {
#if defined(__linux__)
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
#endif
}

std::vector<left_process> end_left_processes() noexcept {
    std::vector<left_process> left;
    // The guard is the harness's own, not something a case left.
    const pid_t guard = detail::child_process_group();
    try {
        sweep_children(true, [&](const held_child& child, std::string command_line) {
            if (child.pid != guard) left.push_back({child.pid, std::move(command_line)});
        });
    } catch (...) {
        // Out of memory: what is not stopped now ends with the guard.
    }
    return left;
}

std::vector<left_process> end_processes_left_by_case() noexcept {
    std::vector<left_process> left;
    // The guard outlives every case: it is the run's own.
    const pid_t guard = detail::child_process_group();
    try {
        if (!has_child_but(guard)) return left;
        sweep_children(
            true, [&](const held_child& child, std::string command_line) {
                left.push_back({child.pid, std::move(command_line)});
            },
            guard);
    } catch (...) {
        // Out of memory: what is not stopped now is stopped at the run's end.
    }
    return left;
}

std::vector<left_process> stop_pipe_holders(int pipe_end) noexcept {
    std::vector<left_process> stopped;
    try {
        struct stat pipe_status {};
        if (::fstat(pipe_end, &pipe_status) != 0 || !S_ISFIFO(pipe_status.st_mode)) return stopped;
        const std::string link = "pipe:[" + std::to_string(pipe_status.st_ino) + "]";
        const pid_t self = ::getpid();
        std::vector<pid_t> holders;
        for_each_process([&](pid_t pid) {
            if (pid != self && holds_pipe(pid, link)) holders.push_back(pid);
        });
        const auto deadline = clock::now() + sweep_bound;
        std::vector<unique_fd> killed;
        for (const pid_t pid : holders) {
            unique_fd process = open_process_descriptor(pid);
            // Seen to hold the pipe after the descriptor was opened: the
            // process it holds is the one seen, or a later one that holds
            // the pipe too. Either is the child's.
            if (process.get() < 0 || !holds_pipe(pid, link)) continue;
            std::string command_line = command_line_of(pid);
            if (!signal_process_descriptor(process, SIGKILL)) continue;
            stopped.push_back({pid, std::move(command_line)});
            killed.push_back(std::move(process));
        }
        for (const unique_fd& process : killed) wait_until_ended(process, deadline);
    } catch (...) {
        // Out of memory: the caller stops waiting for the pipe all the same.
    }
    return stopped;
}

namespace detail {

void kill_every_child() noexcept {
    try {
        sweep_children(false, [](const held_child&, const std::string&) {});
    } catch (...) {
        // Out of memory: the guard still ends the run groups.
    }
}

}  // namespace detail

}  // namespace platform
