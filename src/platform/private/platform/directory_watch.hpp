#pragma once
// Waiting for entries to arrive in one directory: inotify on Linux, change
// notifications on Windows.

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "platform/wakeup.hpp"

namespace platform {

enum class watch_wait_end {
    changed,  // an entry arrived or changed, or the watch was set up anew
    timed_out,
    woken,  // the wakeup was raised
};

// Notifications can be lost (a network file system sends none, the queue
// overflows, the directory is replaced) or unavailable (no inotify
// instances left), so callers re-scan on a timer as well; `watching()`
// tells them how often they need to.
class directory_watch {
public:
    // Never fails: without a watch, wait() only waits for the time.
    explicit directory_watch(std::filesystem::path directory) noexcept;
    directory_watch(const directory_watch&) = delete;
    directory_watch& operator=(const directory_watch&) = delete;
    ~directory_watch();

    bool watching() const noexcept;

    // Waits at most `timeout` for a change in the directory or for `wake`.
    // A watch that was lost or never set up is tried again first; when
    // that succeeds, the wait ends at once with `changed`, since whatever
    // arrived meanwhile went unnoticed.
    watch_wait_end wait(std::chrono::milliseconds timeout, const wakeup& wake);

private:
    void set_up() noexcept;
    void tear_down() noexcept;

    std::filesystem::path directory_;
    std::intptr_t queue_;  // inotify descriptor; change-notification HANDLE on Windows
    int watch_ = -1;       // inotify watch descriptor (POSIX only)
#ifdef _WIN32
    // Volume serial and file index of the directory watched, both 0 when
    // unknown.
    std::uint64_t identity_[2] = {};
#endif
    bool watching_ = false;
};

}  // namespace platform
