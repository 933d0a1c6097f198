#include "cleanup_registry.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/temp_dir.hpp"

namespace platform::detail {

namespace {

struct registry {
    std::shared_mutex gate;
    bool closed = false;  // guarded by gate
    std::mutex directories_mutex;
    std::multiset<std::filesystem::path> directories;  // a path may be tracked, moved and re-tracked
};

// Never destroyed: the cleanup may run while static destructors do.
registry& the_registry() {
    static registry* const instance = new registry;
    return *instance;
}

std::atomic<bool> cleanup_begun{false};

void wait_for_the_cleanup_to_end_the_process() {
    if (!cleanup_begun.load()) return;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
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
    r.directories.insert(path);
}

void forget_directory(const std::filesystem::path& path) noexcept {
    auto& r = the_registry();
    std::lock_guard lock(r.directories_mutex);
    if (const auto found = r.directories.find(path); found != r.directories.end()) r.directories.erase(found);
}

void hold_exit_during_cleanup() {
    std::atexit(wait_for_the_cleanup_to_end_the_process);
}

void close_and_clean(const std::function<void()>& stop_children) noexcept {
    auto& r = the_registry();
    if (cleanup_begun.exchange(true)) return;
    // Never unlocked: nothing may start from now until the process ends.
    r.gate.lock();
    r.closed = true;
    try {
        stop_children();
        std::vector<std::filesystem::path> directories;
        {
            std::lock_guard lock(r.directories_mutex);
            directories.assign(r.directories.begin(), r.directories.end());
        }
        // A case thread may still be writing into a directory (its tool
        // just died under it), so a removal can meet a file created after
        // it listed the directory: try again a few times.
        for (const auto& directory : directories) {
            for (int attempt = 0; attempt < 50; ++attempt) {
                remove_tree(directory);
                std::error_code error;
                if (!std::filesystem::exists(directory, error) && !error) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    } catch (...) {
        // Out of memory while listing: end with what was done.
    }
}

}  // namespace platform::detail
