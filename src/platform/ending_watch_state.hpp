#pragma once
// What the ending watch's handlers (one set per platform) and its watcher
// (one for all) share. Everything lives in static storage, so that nothing
// is allocated once a thread has crashed: the heap may be what broke.

#include <atomic>
#include <chrono>
#include <optional>

#include "platform/ending_watch.hpp"
#include "platform/wakeup.hpp"

namespace platform::detail {

struct ending_watch_state {
    std::atomic<bool> active{false};
    std::atomic<bool> taken{false};     // the first ending is reported, the rest only stopped
    std::atomic<bool> detected{false};  // `ending` is filled in
    fatal_ending ending;
    const wakeup* wake = nullptr;  // raised by the first ending, and to stop the watcher
};
extern ending_watch_state watch_state;

// A plain pointer: trivially destructible thread-locals only (with
// mingw-w64's emulated thread-local storage a destructor would run on freed
// memory), and one a signal handler may read.
extern thread_local void* ending_tag;

// Whether the calling thread is the first to end the process: it reports;
// every other one is only stopped.
inline bool take_ending() noexcept {
    return !watch_state.taken.exchange(true);
}

// Hands the ending described in watch_state.ending to the watcher. Safe in
// a signal handler: atomics and one write or SetEvent.
inline void report_ending(fatal_ending::kind what) noexcept {
    watch_state.ending.what = what;
    watch_state.ending.thread_tag = ending_tag;
    watch_state.detected.store(true, std::memory_order_release);
    watch_state.wake->raise();
}

// When the process ends if it still exists after a fatal ending, and with
// which status.
struct ending_bound {
    std::chrono::steady_clock::time_point at;
    int status = 0;
};

// For the thread that watches for endings, once the watch's wakeup is
// raised: hands the ending on (the watch's on_detected) and tells the bound
// that thread must then hold; nothing when no ending was detected.
std::optional<ending_bound> hand_on_ending();

// A wakeup that the thread handling this process's interrupts watches for
// endings too, or null when no such thread runs in this process. Per
// platform; made before that thread starts, never destroyed.
const wakeup* wakeup_watched_with_interrupts() noexcept;

// Per platform.
void install_ending_handlers();
void remove_ending_handlers() noexcept;
// Waits until `wake` is raised.
void wait_raised(const wakeup& wake) noexcept;
// Stops the calling thread for good, without ending the process.
[[noreturn]] void stop_this_thread() noexcept;

}  // namespace platform::detail
