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
// report waits. The watcher waits for the first ending ever after, and only
// an ending raises its wakeup. Plain pointers, never destroyed by the exit
// of a process, which the watcher may still be waiting in.
std::mutex* request_lock = nullptr;
watch_request* request = nullptr;
wakeup* watch_wake = nullptr;
// The process that made the watcher: a fork of it inherits the pointers but
// not the thread, and makes a watcher of its own for a watch of its own.
std::uint32_t watcher_process = 0;

// The bound starts the moment the ending is seen, before anything that
// could block on what the stopped thread holds. The request's lock is held
// while on_detected runs, so that a watch ending at that moment waits for
// it rather than leaving it to what the watch's end destroyed.
void watch(const wakeup* wake, std::mutex* lock, const watch_request* asked) {
    detail::wait_raised(*wake);
    if (!watch_state.detected.load(std::memory_order_acquire)) return;
    const auto detected_at = std::chrono::steady_clock::now();
    std::chrono::milliseconds give_up_after;
    int give_up_status;
    {
        const std::lock_guard guard(*lock);
        give_up_after = asked->give_up_after;
        give_up_status = asked->give_up_status;
        if (asked->on_detected) asked->on_detected();
    }
    std::this_thread::sleep_until(detected_at + give_up_after);
    end_process_now(give_up_status);
}

// Throws std::system_error when the watcher cannot be made; nothing is
// left half made then. A fork makes all of it anew: what it inherited may
// have been in use by a thread it does not have.
void make_watcher_once() {
    if (watch_wake != nullptr && watcher_process == current_process_id()) return;
    auto wake = std::make_unique<wakeup>();
    auto lock = std::make_unique<std::mutex>();
    auto asked = std::make_unique<watch_request>();
    std::thread(watch, wake.get(), lock.get(), asked.get()).detach();
    watch_wake = wake.release();
    request_lock = lock.release();
    request = asked.release();
    watcher_process = current_process_id();
    watch_state.wake = watch_wake;
}

}  // namespace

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
