#include "platform/ending_watch.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "ending_watch_state.hpp"
#include "platform/self.hpp"

namespace platform {

namespace detail {

ending_watch_state watch_state;
thread_local void* ending_tag = nullptr;

}  // namespace detail

namespace {

using detail::watch_state;

// What the watch that is on asks of the watcher. Plain pointers, never
// destroyed by the exit of a process, which a watcher may still be waiting
// in; a fork makes them anew (see make_request_once).
struct watch_request {
    std::function<void()> on_detected;  // emptied when its watch ends
    std::chrono::milliseconds give_up_after{0};
    int give_up_status = 0;
};
std::mutex* request_lock = nullptr;
watch_request* request = nullptr;
std::uint32_t request_process = 0;

// The watch's own wakeup and watcher, where no thread handles the
// interrupts of this process; null where that thread watches for endings
// too, which spares a run a thread. Plain pointers: a fork of this process
// that exits while a watch is on must not find a joinable std::thread
// among its static objects (that would call std::terminate).
wakeup* own_wake = nullptr;
std::thread* own_watcher = nullptr;

// The lock a fork inherits may have been held by a thread it does not
// have.
void make_request_once() {
    if (request != nullptr && request_process == current_process_id()) return;
    auto lock = std::make_unique<std::mutex>();
    auto asked = std::make_unique<watch_request>();
    request_lock = lock.release();
    request = asked.release();
    request_process = current_process_id();
}

// Waits for the first ending (or the end of the watch). The bound starts
// the moment the ending is seen, before anything that could block on what
// the stopped thread holds.
void watch(const wakeup* wake) {
    detail::wait_raised(*wake);
    if (const auto bound = detail::hand_on_ending()) {
        std::this_thread::sleep_until(bound->at);
        end_process_now(bound->status);
    }
}

}  // namespace

namespace detail {

// The request's lock is held while on_detected runs, so that a watch
// ending at that moment waits for it rather than leaving it to what the
// watch's end destroyed.
std::optional<ending_bound> hand_on_ending() {
    if (!watch_state.detected.load(std::memory_order_acquire)) return std::nullopt;
    const auto detected_at = std::chrono::steady_clock::now();
    const std::lock_guard guard(*request_lock);
    if (request->on_detected) request->on_detected();
    return ending_bound{detected_at + request->give_up_after, request->give_up_status};
}

}  // namespace detail

ending_watch::ending_watch(std::function<void()> on_detected, std::chrono::milliseconds give_up_after,
                           int give_up_status) {
    make_request_once();
    {
        const std::lock_guard guard(*request_lock);
        *request = {std::move(on_detected), give_up_after, give_up_status};
    }
    watch_state.taken.store(false);
    watch_state.detected.store(false);
    watch_state.ending = fatal_ending{};
    if (const wakeup* shared = detail::wakeup_watched_with_interrupts()) {
        watch_state.wake = shared;
    } else {
        auto wake = std::make_unique<wakeup>();
        own_watcher = new std::thread(watch, wake.get());
        own_wake = wake.release();
        watch_state.wake = own_wake;
    }
    detail::install_ending_handlers();
    watch_state.active.store(true);
}

ending_watch::~ending_watch() {
    if (watch_state.taken.load()) {
        // The process is ending: the watcher keeps its bound on the report,
        // and the handlers stay to stop any other thread that would end it.
        if (own_watcher != nullptr) own_watcher->detach();
        return;
    }
    watch_state.active.store(false);
    detail::remove_ending_handlers();
    {
        const std::lock_guard guard(*request_lock);
        request->on_detected = nullptr;
    }
    if (own_watcher == nullptr) return;
    own_wake->raise();
    own_watcher->join();
    delete own_watcher;
    own_watcher = nullptr;
    watch_state.wake = nullptr;
    delete own_wake;
    own_wake = nullptr;
}

const fatal_ending* ending_watch::detected() const noexcept {
    return watch_state.detected.load(std::memory_order_acquire) ? &watch_state.ending : nullptr;
}

void ending_watch::hold() noexcept {
    watch_state.taken.store(true);
}

}  // namespace platform
