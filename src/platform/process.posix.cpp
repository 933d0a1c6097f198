#include "platform/process.hpp"

#include "platform/left_processes.hpp"
#include "platform/wakeup.hpp"

#include "captured_stream.hpp"
#include "child_group.hpp"
#include "cleanup_registry.hpp"
#include "process_common.hpp"
#include "process_descriptor.posix.hpp"
#include "signal_names.hpp"
#include "spawn.posix.hpp"
#include "unique_fd.hpp"

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

[[noreturn]] void throw_errno(int error, const std::string& what) {
    throw std::system_error(error, std::system_category(), what);
}

using detail::open_process_descriptor;
using detail::unique_fd;

struct pipe_ends {
    unique_fd read;
    unique_fd write;
};

// Moves a descriptor above the standard ones, so that setting up the
// child's 0, 1 and 2 can never overwrite a pipe end still to be placed.
unique_fd above_standard(unique_fd fd) {
    if (fd.get() > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) throw_errno(errno, "cannot create a pipe");
    return unique_fd(moved);
}

// Close-on-exec from the start: another thread may start a child of its
// own at any moment, and a pipe end inherited by that child would keep our
// reader from seeing the end of the pipe until that child exits.
pipe_ends make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw_errno(errno, "cannot create a pipe");
    unique_fd read(fds[0]);
    unique_fd write(fds[1]);
    return {above_standard(std::move(read)), above_standard(std::move(write))};
}

// Linux pipes hold 64 KiB unless asked for more: a child that writes much
// then waits for our reader once per 64 KiB. F_SETPIPE_SZ grows the pipe up
// to /proc/sys/fs/pipe-max-size (1 MiB by default) without privileges;
// where it fails (another system, the user's pipe quota used up) the pipe
// keeps its size, which is only slower.
constexpr int wanted_pipe_size = 1 << 20;

void enlarge(const unique_fd& pipe_end) noexcept {
    ::fcntl(pipe_end.get(), F_SETPIPE_SZ, wanted_pipe_size);
}

// Transparent huge pages (Linux) for a long stream's memory: one fault per
// 2 MiB instead of per 4 KiB. madvise wants a page-aligned start, so only
// the aligned inside of the stretch is advised; where huge pages are off or
// unknown, the call fails and nothing changes.
void want_huge_pages(char* start, std::size_t size) noexcept {
    constexpr auto huge = detail::output_blocks::huge_page;
    const auto first = (reinterpret_cast<std::uintptr_t>(start) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(huge - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// The address space a long stream's result reserves: half the memory, so
// that the system's overcommit check lets it through, as no stream held in
// memory can be longer. The sanitizers map shadow memory for all of an
// allocation at once, so there the room is kept small and a longer stream
// is copied as it grows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t most_room = std::size_t{64} << 20;
#else
constexpr std::size_t most_room = std::size_t{1} << 46;
#endif

std::size_t room_for_a_long_stream() noexcept {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return 0;  // the smallest room
    return std::min(most_room, static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(page_size));
}

// argv and envp for the child, with the storage they point into.
struct exec_image {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

bool same_name(std::string_view a, std::string_view b) {
    return a == b;
}

exec_image prepare_image(const process_command& command) {
    exec_image image;
    image.program = command.program.native();
    image.arguments.push_back(image.program);
    image.arguments.insert(image.arguments.end(), command.arguments.begin(), command.arguments.end());
    for (const auto& argument : image.arguments) {
        if (argument.find('\0') != std::string::npos) {
            throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                    "an argument contains a NUL character");
        }
    }
    // Reading environ needs no lock: nothing in this program changes it.
    std::vector<std::string> inherited;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) inherited.emplace_back(*entry);
    std::vector<std::pair<std::string, std::string>> overrides;
    for (const auto& [name, value] : command.environment_overrides) overrides.emplace_back(name, value.native());
    image.environment = detail::apply_environment_overrides(std::move(inherited), overrides, same_name);
    for (auto& argument : image.arguments) image.argv.push_back(argument.data());
    image.argv.push_back(nullptr);
    for (auto& entry : image.environment) image.envp.push_back(entry.data());
    image.envp.push_back(nullptr);
    return image;
}

class spawn_actions {
public:
    spawn_actions() {
        if (const int error = ::posix_spawn_file_actions_init(&actions_); error != 0) {
            throw_errno(error, "cannot prepare a child process");
        }
    }
    spawn_actions(const spawn_actions&) = delete;
    spawn_actions& operator=(const spawn_actions&) = delete;
    ~spawn_actions() { ::posix_spawn_file_actions_destroy(&actions_); }

    // The copy in the child is not close-on-exec, unlike the original.
    void place(int fd, int target) {
        if (const int error = ::posix_spawn_file_actions_adddup2(&actions_, fd, target); error != 0) {
            throw_errno(error, "cannot prepare a child process");
        }
    }
    // Descriptors that another thread opened without close-on-exec (a file
    // being copied, say) must not reach the child: a copy it held open for
    // writing would make a later exec of that file fail with ETXTBSY.
    // Applied last, after the standard streams are in place.
    void close_the_rest() {
        if (const int error = ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1); error != 0) {
            throw_errno(error, "cannot prepare a child process");
        }
    }
    const posix_spawn_file_actions_t* get() const noexcept { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// The child starts with every signal at its default action and none
// blocked, whatever the calling thread has set up for itself.
class spawn_attributes {
public:
    spawn_attributes() {
        if (const int error = ::posix_spawnattr_init(&attributes_); error != 0) {
            throw_errno(error, "cannot prepare a child process");
        }
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    spawn_attributes(const spawn_attributes&) = delete;
    spawn_attributes& operator=(const spawn_attributes&) = delete;
    ~spawn_attributes() { ::posix_spawnattr_destroy(&attributes_); }
    // The child starts as a member of this process group.
    void join_group(pid_t group) {
        short flags = 0;
        ::posix_spawnattr_getflags(&attributes_, &flags);
        ::posix_spawnattr_setpgroup(&attributes_, group);
        ::posix_spawnattr_setflags(&attributes_, static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
    }
    const posix_spawnattr_t* get() const noexcept { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// Where a started child belongs: a captured run's child leads a process
// group of its own, so that its time limit ends what it started too; a
// child on our standard streams joins the guard's group (or stays in ours,
// the terminal's, which it may read from).
enum class child_group { own, shared };

// glibc (2.24 and later) runs the child on a vfork-like clone and hands a
// failed exec back as the result of posix_spawn, so a missing program is a
// start failure with ENOENT, not a child that exits with 127.
pid_t spawn(const process_command& command, spawn_actions& actions, child_group group_kind) {
    exec_image image = prepare_image(command);
    spawn_attributes attributes;
    actions.close_the_rest();
    detail::start_guard_if_due(group_kind == child_group::own);
    // Inside the gate, so that an interrupt's cleanup either sees this
    // child in a group it kills or keeps it from starting.
    return detail::run_while_open([&] {
        if (group_kind == child_group::own) {
            attributes.join_group(0);
        } else if (const pid_t group = detail::child_process_group(); group > 0) {
            attributes.join_group(group);
        }
        pid_t pid = 0;
        const int error = ::posix_spawn(&pid, image.program.c_str(), actions.get(), attributes.get(), image.argv.data(),
                                        image.envp.data());
        if (error != 0) throw_errno(error, "cannot start " + image.program);
        if (group_kind == child_group::own) detail::track_run_group(pid);
        return pid;
    });
}

std::optional<std::int32_t> exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return std::nullopt;  // killed by a signal
}

// A started child that is always reaped: if it is still unreaped when the
// owner goes (an error path), it is killed and reaped, never left a zombie.
class child_process {
public:
    child_process(pid_t pid, child_group group) : pid_(pid), leads_group_(group == child_group::own) {}
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;
    // A child that leads its group stays tracked until the owner is done
    // with the whole run, readers included.
    ~child_process() {
        if (!reaped_) {
            kill();
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        }
        if (leads_group_) detail::forget_run_group(pid_);
    }

    // Until it is reaped the pid cannot be reused (nor, as a group id,
    // while the group has members), so this never hits a stranger. A
    // group leader takes its whole group with it: whatever it started that
    // still holds its output pipes would keep the run waiting.
    void kill() noexcept {
        if (reaped_) return;
        ::kill(leads_group_ ? -pid_ : pid_, SIGKILL);
    }

    std::optional<std::int32_t> wait() { return exit_code_of(wait_status()); }

    // The raw status, as waitpid gives it.
    int wait_status() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0) {
            if (errno == EINTR) continue;
            // ECHILD: reaped elsewhere (SIGCHLD ignored); nothing left to kill.
            reaped_ = true;
            throw_errno(errno, "cannot wait for a child process");
        }
        reaped_ = true;
        return status;
    }

    // Signals the child's whole group, while it is unreaped (see kill).
    void signal_group(int signal) noexcept {
        if (!reaped_ && leads_group_) ::kill(-pid_, signal);
    }

    // Waits at most `limit` milliseconds, then kills the child and waits for
    // it to end. A watcher thread waits without reaping (WNOWAIT), so only
    // this thread reaps and the kill cannot race a reap.
    std::optional<std::int32_t> wait_for(std::uint32_t limit) {
        std::mutex mutex;
        std::condition_variable ended_changed;
        bool ended = false;
        std::jthread watcher([&] {
            siginfo_t info{};
            while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
            {
                std::lock_guard lock(mutex);
                ended = true;
            }
            ended_changed.notify_one();
        });
        {
            std::unique_lock lock(mutex);
            if (!ended_changed.wait_for(lock, std::chrono::milliseconds(limit), [&] { return ended; })) {
                stop_at_limit();
            }
        }
        watcher.join();
        const auto code = wait();
        return stopped_at_limit_ ? exit_code_when_timed_out : code;
    }

    // Its time limit passed before it ended: it is killed, and its run
    // reports exit_code_when_timed_out.
    void stop_at_limit() noexcept {
        kill();
        stopped_at_limit_ = true;
    }

    bool stopped_at_limit() const noexcept { return stopped_at_limit_; }
    pid_t pid() const noexcept { return pid_; }

private:
    pid_t pid_;
    bool leads_group_;
    bool reaped_ = false;
    bool stopped_at_limit_ = false;
};

// Waits until the child has ended, without reaping it.
void wait_for_end(pid_t pid) noexcept {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
}

// Learns when a child has ended without reaping it (waitid with
// WNOWAIT, on a thread of its own), so that its owner may still signal its
// group afterwards: until the child is reaped its id cannot be reused.
class end_watch {
public:
    explicit end_watch(pid_t pid)
        : thread_([this, pid] {
              wait_for_end(pid);
              {
                  std::lock_guard lock(mutex_);
                  ended_ = true;
              }
              changed_.notify_all();
          }) {}

    // False when `limit` passed first; none waits for good.
    bool wait_for(std::optional<std::chrono::milliseconds> limit) {
        std::unique_lock lock(mutex_);
        if (!limit) {
            changed_.wait(lock, [&] { return ended_; });
            return true;
        }
        return changed_.wait_for(lock, *limit, [&] { return ended_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    std::jthread thread_;  // last: joined before the rest goes
};

// A child asked to stop at its time limit has this long to clean up before
// it is killed: longer than the few seconds its own interrupt cleanup is
// allowed.
constexpr auto stop_grace = std::chrono::seconds(10);

std::string describe_signal(int signal) {
    char name[128];
    detail::fixed_text text{name, sizeof name};
    detail::add_signal_name(text, signal);
    return name;
}


// One output pipe of a child, read as it fills, into the buffer it was
// given once it reaches its end.
class pipe_reader {
public:
    explicit pipe_reader(unique_fd fd, std::string& buffer) : fd_(std::move(fd)), buffer_(buffer) {}

    int fd() const noexcept { return fd_.get(); }

    // Takes in what the pipe holds, waiting for it if there is nothing yet
    // (the poll below calls it only once the pipe is readable); a reader
    // that reached the end, or failed, lets the pipe go.
    void read_some() noexcept {
        try {
            const std::span<char> space = blocks_.space();
            const ssize_t got = ::read(fd_.get(), space.data(), space.size());
            if (got > 0) {
                blocks_.commit(static_cast<std::size_t>(got));
            } else if (got == 0) {
                buffer_ = blocks_.take();
                fd_.reset();
            } else if (errno != EINTR) {
                fail();
            }
        } catch (...) {
            fail();  // out of memory
        }
    }

private:
    // A partial stream would look like a complete one.
    void fail() noexcept {
        buffer_.clear();
        fd_.reset();
    }

    unique_fd fd_;
    std::string& buffer_;
    detail::captured_stream blocks_{want_huge_pages, room_for_a_long_stream()};
};

// Reads to the end of the pipe, on a reader thread of its own.
void drain(unique_fd fd, std::string& buffer) noexcept {
    try {
        pipe_reader reader(std::move(fd), buffer);
        while (reader.fd() >= 0) reader.read_some();
    } catch (...) {
        buffer.clear();  // out of memory
    }
}

// Reads to the end of the pipe or until `stop` is raised, on a reader
// thread of its own, handing each read to `sink`, and raises `finished`
// when done. A sink that fails (out of memory) misses that read: the pipe
// is still emptied, so that the child never waits on it.
void drain_to_sink_until_stopped(unique_fd fd, const output_sink& sink, const wakeup& stop,
                                 const wakeup& finished) noexcept {
    constexpr std::size_t read_size = std::size_t{64} << 10;
    char bytes[read_size];
    for (;;) {
        pollfd watched[2] = {{fd.get(), POLLIN, 0}, {static_cast<int>(stop.native()), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[0].revents == 0) break;  // stopped
        const ssize_t got = ::read(fd.get(), bytes, read_size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        try {
            sink(std::string_view(bytes, static_cast<std::size_t>(got)));
        } catch (...) {
        }
    }
    fd.reset();
    finished.raise();
}

// Whether the wakeup is raised within `limit`.
bool raised_within(const wakeup& flag, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watched{static_cast<int>(flag.native()), POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// Once a watched child has ended and its group is gone, its output pipe
// ends within moments, unless something that left the group (a daemon in
// a session of its own) still holds it: that is the child's leftover, and
// after this long it is stopped.
constexpr auto pipe_grace = std::chrono::seconds(2);
// And after this long the pipe is given up, should something that holds
// it not end (a process this one may not signal).
constexpr auto holders_bound = std::chrono::seconds(5);

// Drains both output pipes and waits for the child on this one thread, in
// a poll on the pipes and the child's pidfd: two reader threads (and a
// watcher, under a time limit), started and woken on every run, add tens of
// microseconds to each, a good part of what starting a short child costs.
// The limit bounds only the wait for the child; once it has ended, the
// pipes are read to their end whatever holds them. Only this thread reaps
// the child, and only once its pidfd said it ended, so the kill at the
// limit cannot hit a reaped (reusable) pid.
process_result collect_polling(unique_fd output, unique_fd error, const unique_fd& pidfd, child_process& child,
                               std::optional<std::uint32_t> limit) {
    using clock = std::chrono::steady_clock;
    process_result result;
    pipe_reader output_reader(std::move(output), result.standard_output);
    pipe_reader error_reader(std::move(error), result.standard_error);
    std::optional<clock::time_point> deadline;
    if (limit) deadline = clock::now() + std::chrono::milliseconds(*limit);
    bool ended = false;
    for (;;) {
        pollfd watched[3] = {{output_reader.fd(), POLLIN, 0},
                             {error_reader.fd(), POLLIN, 0},
                             {ended ? -1 : pidfd.get(), POLLIN, 0}};
        if (watched[0].fd < 0 && watched[1].fd < 0 && ended) break;
        int timeout = -1;
        if (deadline && !ended && !child.stopped_at_limit()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - clock::now()).count();
            timeout = static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
        }
        const int ready = ::poll(watched, 3, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw_errno(errno, "cannot wait for a child process");
        }
        if (watched[0].revents != 0) output_reader.read_some();
        if (watched[1].revents != 0) error_reader.read_some();
        if (watched[2].revents != 0) {
            const auto code = child.wait();
            result.exit_code = child.stopped_at_limit() ? exit_code_when_timed_out : code;
            ended = true;
        } else if (deadline && !ended && !child.stopped_at_limit() && clock::now() >= *deadline) {
            child.stop_at_limit();
        }
    }
    return result;
}

}  // namespace

environment_value::environment_value(std::string_view text) : native_(text) {}

process_result run_captured(const process_command& command) {
    const auto limit = detail::wait_limit_ms(command.time_limit);
    pipe_ends input = make_pipe();
    pipe_ends output = make_pipe();
    pipe_ends error = make_pipe();
    enlarge(output.read);
    enlarge(error.read);
    spawn_actions actions;
    actions.place(input.read.get(), STDIN_FILENO);
    actions.place(output.write.get(), STDOUT_FILENO);
    actions.place(error.write.get(), STDERR_FILENO);

    child_process child(spawn(command, actions, child_group::own), child_group::own);
    // Only the child may hold these, or the readers would never see the
    // end; our end of its input goes at once, so it reads end-of-file.
    input.read.reset();
    output.write.reset();
    error.write.reset();
    input.write.reset();

    // Opened before anything can reap the child, so the pidfd names this
    // child and not a later holder of its pid.
    process_result result;
    if (const unique_fd pidfd = open_process_descriptor(child.pid()); pidfd.get() >= 0) {
        result = collect_polling(std::move(output.read), std::move(error.read), pidfd, child, limit);
    } else {
        result = detail::collect_output(
            std::move(output.read), std::move(error.read), drain,
            [&] { return limit ? child.wait_for(*limit) : child.wait(); }, [&] { child.kill(); });
    }
    result.timed_out = child.stopped_at_limit();
    return result;
}

watched_result run_watched(const process_command& command, const output_sink* captured) {
    spawn_actions actions;
    std::optional<pipe_ends> output;
    if (captured != nullptr) {
        output = make_pipe();
        enlarge(output->read);
        // One pipe for both: the reader sees the bytes in write order.
        actions.place(output->write.get(), STDOUT_FILENO);
        actions.place(output->write.get(), STDERR_FILENO);
    }
    child_process child(spawn(command, actions, child_group::own), child_group::own);
    watched_result result;
    // Raised by us to stop the reader, and by the reader once it is done.
    const wakeup stop_reading;
    const wakeup reading_finished;
    // A copy of the read end that stays open while the reader may close
    // its own, so that the pipe is still the one named when its holders
    // are looked for.
    unique_fd pipe_named;
    std::jthread reader;
    if (output) {
        output->write.reset();
        pipe_named = unique_fd(::fcntl(output->read.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
        reader = std::jthread(drain_to_sink_until_stopped, std::move(output->read), std::cref(*captured),
                              std::cref(stop_reading), std::cref(reading_finished));
    }
    try {
        if (command.time_limit) {
            end_watch watch(child.pid());
            if (!watch.wait_for(command.time_limit)) {
                result.timed_out = true;
                child.signal_group(SIGTERM);
                if (!watch.wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(stop_grace)))
                    child.signal_group(SIGKILL);
                watch.wait_for(std::nullopt);
            }
        } else {
            wait_for_end(child.pid());
        }
        // What it started in its group and left running would hold the
        // pipe open, and must not outlive it anyway.
        child.signal_group(SIGKILL);
        const int status = child.wait_status();
        if (WIFEXITED(status)) {
            result.exit_code = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result.crash = describe_signal(WTERMSIG(status));
        }
    } catch (...) {
        child.kill();
        stop_reading.raise();
        throw;
    }
    if (reader.joinable()) {
        if (!raised_within(reading_finished, pipe_grace)) {
            if (pipe_named.get() >= 0) result.left_running = stop_pipe_holders(pipe_named.get());
            if (!raised_within(reading_finished, holders_bound)) stop_reading.raise();
        }
        reader.join();
    }
    return result;
}

void end_at_once_on_unhandled_fault() noexcept {}

pid_t detail::start_inheriting(const process_command& command) {
    spawn_actions actions;
    return spawn(command, actions, child_group::shared);
}

std::optional<std::int32_t> run_inheriting(const process_command& command) {
    child_process child(detail::start_inheriting(command), child_group::shared);
    return child.wait();
}

std::error_code replace_current_process(const process_command& command) {
    try {
        exec_image image = prepare_image(command);
        ::execve(image.program.c_str(), image.argv.data(), image.envp.data());
        return {errno, std::system_category()};
    } catch (const std::system_error& error) {
        return error.code();
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

}  // namespace platform
