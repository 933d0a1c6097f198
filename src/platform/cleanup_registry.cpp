#include "cleanup_registry.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/temp_dir.hpp"

namespace platform::detail {

namespace {

struct registry {
    std::shared_mutex gate;
    bool closed = false;  // guarded by gate
    std::mutex directories_mutex;
    std::condition_variable directory_forgotten;
    std::map<std::filesystem::path, bool> directories;  // path -> claimed
    std::mutex cleanup_mutex;
    std::condition_variable cleanup_done;
    bool cleanup_started = false;  // guarded by cleanup_mutex
    bool cleanup_finished = false;
};

// Never destroyed: the cleanup may run while static destructors do.
registry& the_registry() {
    static registry* const instance = new registry;
    return *instance;
}

std::atomic<void (*)()> prologue_function{nullptr};
std::atomic<void (*)()> epilogue_function{nullptr};

std::atomic<bool> interrupt_begun{false};

// A case thread may still be writing into a directory (its tool just died
// under it), so a removal can meet a file created after it listed the
// directory: try again a few times.
void remove_with_retries(const std::filesystem::path& directory) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        remove_tree(directory);
        std::error_code error;
        if (!std::filesystem::exists(directory, error) && !error) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void clean(registry& r, const std::function<void()>& stop_children) {
    if (auto* prologue = prologue_function.load()) prologue();
    stop_children();
    std::vector<std::filesystem::path> ours;
    std::vector<std::filesystem::path> theirs;
    {
        std::lock_guard lock(r.directories_mutex);
        for (auto& [path, claimed] : r.directories) {
            (claimed ? theirs : ours).push_back(path);
            claimed = true;
        }
    }
    for (const auto& directory : ours) {
        remove_with_retries(directory);
        forget_directory(directory);
    }
    // Their owners are removing them now; the process must not end before
    // they are done.
    {
        std::unique_lock lock(r.directories_mutex);
        for (const auto& directory : theirs) {
            r.directory_forgotten.wait(lock, [&] { return !r.directories.contains(directory); });
        }
    }
    if (auto* epilogue = epilogue_function.load()) epilogue();
}

}  // namespace

std::system_error interrupted_error() {
    return std::system_error(std::make_error_code(std::errc::operation_canceled), "the run was interrupted");
}

std::shared_mutex& registry_gate() {
    return the_registry().gate;
}

bool registry_closed() noexcept {
    return the_registry().closed;
}

void track_directory(const std::filesystem::path& path) {
    auto& r = the_registry();
    std::lock_guard lock(r.directories_mutex);
    r.directories[path] = false;
}

claim claim_directory(const std::filesystem::path& path) noexcept {
    auto& r = the_registry();
    std::lock_guard lock(r.directories_mutex);
    const auto found = r.directories.find(path);
    if (found == r.directories.end()) return claim::untracked;
    if (found->second) return claim::taken;
    found->second = true;
    return claim::ours;
}

void forget_directory(const std::filesystem::path& path) noexcept {
    auto& r = the_registry();
    {
        std::lock_guard lock(r.directories_mutex);
        r.directories.erase(path);
    }
    r.directory_forgotten.notify_all();
}

void hold_exit_during_cleanup() {
    // The interrupt ends the process by its signal once the cleanup is
    // done; exit() must neither run ahead of it nor end the process
    // another way.
    std::atexit(wait_for_an_interrupt_to_end_the_process);
}

void wait_for_an_interrupt_to_end_the_process() noexcept {
    if (!interrupt_begun.load()) return;
    // A sleep, not a lock: it is where a thread may wait on the cleanup
    // without holding off the signals that give a hung cleanup up (under
    // ThreadSanitizer a handler runs only in a call that blocks).
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void mark_interrupted() noexcept {
    interrupt_begun.store(true);
}

bool interrupted() noexcept {
    return interrupt_begun.load();
}

void set_cleanup_hooks(void (*prologue)(), void (*epilogue)()) noexcept {
    prologue_function.store(prologue);
    epilogue_function.store(epilogue);
}

void close_and_clean(const std::function<void()>& stop_children) noexcept {
    auto& r = the_registry();
    {
        std::unique_lock lock(r.cleanup_mutex);
        if (r.cleanup_started) {
            r.cleanup_done.wait(lock, [&] { return r.cleanup_finished; });
            return;
        }
        r.cleanup_started = true;
    }
    // Never unlocked: nothing may start from now until the process ends.
    r.gate.lock();
    r.closed = true;
    try {
        clean(r, stop_children);
    } catch (...) {
        // Out of memory while listing: end with what was done.
    }
    {
        std::lock_guard lock(r.cleanup_mutex);
        r.cleanup_finished = true;
    }
    r.cleanup_done.notify_all();
}

}  // namespace platform::detail
