#include "platform/ending_watch.hpp"

#include <thread>

#include "ending_watch_state.hpp"

namespace platform {

namespace detail {

ending_watch_state watch_state;
thread_local void* ending_tag = nullptr;

}  // namespace detail

namespace {

using detail::watch_state;

// Plain pointers, never destroyed by the exit of a process: a fork of this
// one that exits while a watch is on must not find a joinable std::thread
// among its static objects (that would call std::terminate).
wakeup* watch_wake = nullptr;
std::thread* watcher = nullptr;

// Waits for the first ending (or the end of the watch). The bound starts
// the moment the ending is seen, before anything that could block on what
// the stopped thread holds.
void watch(std::function<void()> on_detected, std::chrono::milliseconds give_up_after, int give_up_status) {
    detail::wait_raised(*watch_wake);
    if (!watch_state.detected.load(std::memory_order_acquire)) return;
    const auto give_up_at = std::chrono::steady_clock::now() + give_up_after;
    on_detected();
    std::this_thread::sleep_until(give_up_at);
    end_process_now(give_up_status);
}

}  // namespace

ending_watch::ending_watch(std::function<void()> on_detected, std::chrono::milliseconds give_up_after,
                           int give_up_status) {
    watch_wake = new wakeup;
    watch_state.wake = watch_wake;
    watch_state.taken.store(false);
    watch_state.detected.store(false);
    watch_state.ending = fatal_ending{};
    try {
        watcher = new std::thread(watch, std::move(on_detected), give_up_after, give_up_status);
    } catch (...) {
        watch_state.wake = nullptr;
        delete watch_wake;
        throw;
    }
    detail::install_ending_handlers();
    watch_state.active.store(true);
}

ending_watch::~ending_watch() {
    if (watch_state.taken.load()) {
        // The process is ending: the watcher keeps its bound on the report,
        // and the handlers stay to stop any other thread that would end it.
        watcher->detach();
        delete watcher;
        return;
    }
    watch_state.active.store(false);
    detail::remove_ending_handlers();
    watch_wake->raise();
    watcher->join();
    delete watcher;
    watch_state.wake = nullptr;
    delete watch_wake;
}

const fatal_ending* ending_watch::detected() const noexcept {
    return watch_state.detected.load(std::memory_order_acquire) ? &watch_state.ending : nullptr;
}

void ending_watch::hold() noexcept {
    watch_state.taken.store(true);
}

}  // namespace platform
