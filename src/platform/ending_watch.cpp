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

// What the watch that is on asks of the watcher.
struct watch_request {
    std::function<void()> on_detected;  // emptied when its watch ends
    std::chrono::milliseconds give_up_after{0};
    int give_up_status = 0;
};

// One watcher serves every watch of the process, made by the first: a
// watch that ends without an ending then costs no hand-over to a thread
// that would wake only to end, which a run pays at its end while its
// report waits. Where a thread already handles the interrupts, that thread
// is the watcher, and a run starts one thread fewer. The watcher waits for
// the first ending ever after, and only an ending raises its wakeup. Plain
// pointers, never destroyed by the exit of a process, which the watcher may
// still be waiting in.
std::mutex* request_lock = nullptr;
watch_request* request = nullptr;
const wakeup* watch_wake = nullptr;
// The process that made the watcher: a fork of it inherits the pointers but
// not the thread, and makes a watcher of its own for a watch of its own.
std::uint32_t watcher_process = 0;

// The bound starts the moment the ending is seen, before anything that
// could block on what the stopped thread holds.
void watch(const wakeup* wake) {
    detail::wait_raised(*wake);
    if (const auto bound = detail::hand_on_ending()) {
        std::this_thread::sleep_until(bound->at);
        end_process_now(bound->status);
    }
}

// Throws std::system_error when the watcher cannot be made; nothing is
// left half made then. A fork makes all of it anew: what it inherited may
// have been in use by a thread it does not have.
void make_watcher_once() {
    if (watch_wake != nullptr && watcher_process == current_process_id()) return;
    auto lock = std::make_unique<std::mutex>();
    auto asked = std::make_unique<watch_request>();
    const wakeup* wake = detail::wakeup_watched_with_interrupts();
    if (wake == nullptr) {
        auto own = std::make_unique<wakeup>();
        std::thread(watch, own.get()).detach();
        wake = own.release();
    }
    request_lock = lock.release();
    request = asked.release();
    watch_wake = wake;
    watcher_process = current_process_id();
    watch_state.wake = watch_wake;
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
    make_watcher_once();
    {
        const std::lock_guard guard(*request_lock);
        *request = {std::move(on_detected), give_up_after, give_up_status};
    }
    watch_state.taken.store(false);
    watch_state.detected.store(false);
    watch_state.ending = fatal_ending{};
    detail::install_ending_handlers();
    watch_state.active.store(true);
}

ending_watch::~ending_watch() {
    // The process is ending: the watcher keeps its bound on the report,
    // and the handlers stay to stop any other thread that would end it.
    if (watch_state.taken.load()) return;
    watch_state.active.store(false);
    detail::remove_ending_handlers();
    const std::lock_guard guard(*request_lock);
    request->on_detected = nullptr;
}

const fatal_ending* ending_watch::detected() const noexcept {
    return watch_state.detected.load(std::memory_order_acquire) ? &watch_state.ending : nullptr;
}

void ending_watch::hold() noexcept {
    watch_state.taken.store(true);
}

}  // namespace platform
