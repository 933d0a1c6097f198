#include "platform/directory_watch.hpp"

#include <cerrno>
#include <climits>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {
namespace {

// Arrivals by rename (how messages are delivered) and files closed after
// writing (writers that create them in place); the rest says the watch
// itself is gone.
constexpr std::uint32_t watched_events = IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

// Reads every queued event; false when one says the current watch is gone
// (its directory deleted or moved away). Events of an earlier watch (the
// IN_IGNORED that ends one torn down before) say nothing about this one.
// An overflow drops events but not the watch: the change that the caller
// then scans for covers whatever was dropped.
bool drain_events(int queue, int current_watch) {
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    bool intact = true;
    while (true) {
        const ssize_t got = ::read(queue, buffer, sizeof buffer);
        if (got <= 0) return intact;  // EAGAIN: nothing more queued
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->wd == current_watch && (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)))
                intact = false;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace

directory_watch::directory_watch(std::filesystem::path directory) noexcept
    : directory_(std::move(directory)), queue_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    set_up();
}

directory_watch::~directory_watch() {
    if (queue_ >= 0) ::close(static_cast<int>(queue_));
}

bool directory_watch::watching() const noexcept {
    return watching_;
}

void directory_watch::set_up() noexcept {
    if (queue_ < 0) return;
    watch_ = ::inotify_add_watch(static_cast<int>(queue_), directory_.c_str(), watched_events | IN_ONLYDIR);
    watching_ = watch_ >= 0;
}

void directory_watch::tear_down() noexcept {
    if (watch_ >= 0) ::inotify_rm_watch(static_cast<int>(queue_), watch_);  // fails harmlessly once ignored
    watch_ = -1;
    watching_ = false;
}

watch_wait_end directory_watch::wait(std::chrono::milliseconds timeout, const wakeup& wake) {
    if (!watching_) {
        set_up();
        if (watching_) return watch_wait_end::changed;
    }
    pollfd waits[2] = {{static_cast<int>(wake.native()), POLLIN, 0}, {static_cast<int>(queue_), POLLIN, 0}};
    const nfds_t count = watching_ ? 2 : 1;
    const auto milliseconds = static_cast<int>(std::min<std::chrono::milliseconds::rep>(timeout.count(), INT_MAX));
    // A signal handler interrupts poll (EINTR) whatever SA_RESTART says; the
    // caller then looks at its flags, as after a timeout.
    const int ready = ::poll(waits, count, std::max(milliseconds, 0));
    if (ready <= 0) return watch_wait_end::timed_out;
    if (waits[0].revents != 0) return watch_wait_end::woken;
    if (!drain_events(static_cast<int>(queue_), watch_)) tear_down();
    return watch_wait_end::changed;
}

}  // namespace platform
