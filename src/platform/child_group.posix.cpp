#include "child_group.hpp"

#include "blocked_signals.posix.hpp"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <csignal>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// The process group of the guard, which children sharing our standard
// streams join; 0 until a guard runs.
std::atomic<pid_t> guarded_group{0};
// The run groups the guard kills when we die: a table in memory shared
// with the guard (mapped before it is forked), which we fill as runs start
// and end and which it reads only once we are gone. Messages on its pipe
// would wake it twice per run, each time taking a core from the runs;
// shared memory costs it nothing until the end. Null without a guard; a 0
// slot is free. Only we write, under run_groups_mutex.
constexpr std::size_t guard_capacity = 4096;
std::atomic<pid_t*> guard_groups{nullptr};

// The guard is a forked copy of this process that leads a process group
// of its own and holds the read end of a pipe whose write end only we
// hold, and on which nothing is written. However we end, even by SIGKILL,
// the kernel closes our end; the guard reads end-of-file and kills every
// run group still in the table and its own group, itself included. It
// runs only async-signal-safe calls: a fork of a process with threads may
// not do more.
[[noreturn]] void run_guard(int pipe_read) {
    ::setpgid(0, 0);
    // Hold nothing of ours open (a terminal, the pipes a test driver reads
    // our output from): only the pipe, moved to descriptor 0.
    ::dup2(pipe_read, STDIN_FILENO);
    if (::syscall(SYS_close_range, 1U, ~0U, 0U) != 0) {
        for (int fd = 1; fd < 1024; ++fd) ::close(fd);
    }
    char ignored[64];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, ignored, sizeof ignored);
        if (got == 0 || (got < 0 && errno != EINTR)) break;
    }
    pid_t* const table = guard_groups.load();
    for (std::size_t slot = 0; slot < guard_capacity; ++slot) {
        const pid_t group = std::atomic_ref(table[slot]).load();
        if (group > 0) ::kill(-group, SIGKILL);
    }
    ::kill(0, SIGKILL);
    ::_exit(0);
}

// The tracked run groups, each with its slot in the guard's table (or
// guard_capacity where it has none).
std::mutex run_groups_mutex;
std::map<pid_t, std::size_t>& run_groups() {
    static auto* const groups = new std::map<pid_t, std::size_t>;  // never destroyed, like the cleanup that reads it
    return *groups;
}
// When the guard is forked: never (until asked), before the first child
// that leads a run group of its own, or before the first child of any kind.
enum class guard_start { not_asked, first_run_group, first_child };
std::atomic<guard_start> guard_due{guard_start::not_asked};
// Where the search for a free slot starts: just past the last one taken.
std::size_t next_guard_slot = 0;

// Call with run_groups_mutex held.
std::size_t guard_group(pid_t group) noexcept {
    pid_t* const table = guard_groups.load();
    if (table == nullptr) return guard_capacity;
    for (std::size_t i = 0; i < guard_capacity; ++i) {
        const std::size_t slot = (next_guard_slot + i) % guard_capacity;
        std::atomic_ref entry(table[slot]);
        if (entry.load(std::memory_order_relaxed) != 0) continue;
        entry.store(group);
        next_guard_slot = slot + 1;
        return slot;
    }
    return guard_capacity;  // full: that group goes unguarded
}

void unguard_group(std::size_t slot) noexcept {
    if (slot < guard_capacity) std::atomic_ref(guard_groups.load()[slot]).store(0);
}

// Forks the guard. Called once, with the signals that would end the guard
// blocked: it keeps the mask it is forked with, and a Ctrl-C meant for us
// could reach it before it has a process group of its own. Other threads
// may be running: the guard makes only async-signal-safe calls.
void start_child_guard() noexcept {
    void* const table =
        ::mmap(nullptr, guard_capacity * sizeof(pid_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (table == MAP_FAILED) return;  // children then go unguarded
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ::munmap(table, guard_capacity * sizeof(pid_t));
        return;
    }
    guard_groups.store(static_cast<pid_t*>(table));
    const pid_t guard = ::fork();
    if (guard == 0) run_guard(fds[0]);
    ::close(fds[0]);
    if (guard < 0) {
        ::close(fds[1]);
        guard_groups.store(nullptr);
        ::munmap(table, guard_capacity * sizeof(pid_t));
        return;
    }
    // Also here, so the group exists before the first child asks for it,
    // whichever of the two processes runs first.
    ::setpgid(guard, guard);
    // fds[1] stays open, close-on-exec, until this process ends.
    guarded_group.store(guard);
}

}  // namespace

namespace detail {

void guard_from_the_first_run_group() noexcept {
    guard_due.store(guard_start::first_run_group);
}

void guard_from_the_first_child() noexcept {
    guard_due.store(guard_start::first_child);
}

void start_guard_if_due(bool child_leads_group) noexcept {
    const guard_start due = guard_due.load();
    if (due == guard_start::not_asked || (due == guard_start::first_run_group && !child_leads_group)) return;
    // Other threads may start children meanwhile: they wait here until the
    // guard runs, so that none of their groups goes unguarded.
    static std::once_flag started;
    std::call_once(started, [] {
        // Blocked while this thread forks, and so for good in the guard: a
        // signal sent to this process's group (its parent ending it) must
        // not end the guard before the guard has a group of its own.
        constexpr int meant_for_our_group[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
        const blocked_signals until_the_guard_runs(meant_for_our_group);
        start_child_guard();
    });
}

pid_t child_process_group() noexcept {
    return guarded_group.load();
}

void track_run_group(pid_t group) noexcept {
    std::lock_guard lock(run_groups_mutex);
    const std::size_t slot = guard_group(group);
    try {
        run_groups().emplace(group, slot);
    } catch (...) {
        // Out of memory: the group goes untracked here; the guard still
        // has it, and its run still ends it.
    }
}

void forget_run_group(pid_t group) noexcept {
    std::lock_guard lock(run_groups_mutex);
    if (const auto found = run_groups().find(group); found != run_groups().end()) {
        unguard_group(found->second);
        run_groups().erase(found);
    }
}

void signal_children(int signal) noexcept {
    std::lock_guard lock(run_groups_mutex);
    for (const auto& [group, slot] : run_groups()) ::kill(-group, signal);
    if (signal == SIGKILL) {
        if (const pid_t group = guarded_group.load(); group > 0) ::kill(-group, SIGKILL);
    }
}

}  // namespace detail

}  // namespace platform
