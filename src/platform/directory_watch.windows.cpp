#include "platform/directory_watch.hpp"

#include <algorithm>

#include <windows.h>

namespace platform {
namespace {

HANDLE as_handle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

}  // namespace

directory_watch::directory_watch(std::filesystem::path directory) noexcept
    : directory_(std::move(directory)), queue_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
    set_up();
}

directory_watch::~directory_watch() {
    tear_down();
}

bool directory_watch::watching() const noexcept {
    return watching_;
}

void directory_watch::set_up() noexcept {
    // File names cover arrivals by rename and creation; last writes cover
    // files written in place.
    const HANDLE change = ::FindFirstChangeNotificationW(directory_.c_str(), FALSE,
                                                         FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
    queue_ = reinterpret_cast<std::intptr_t>(change);
    watching_ = change != INVALID_HANDLE_VALUE;
}

void directory_watch::tear_down() noexcept {
    if (watching_) ::FindCloseChangeNotification(as_handle(queue_));
    queue_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    watching_ = false;
}

watch_wait_end directory_watch::wait(std::chrono::milliseconds timeout, const wakeup& wake) {
    if (!watching_) {
        set_up();
        if (watching_) return watch_wait_end::changed;
    }
    const HANDLE waits[2] = {as_handle(wake.native()), as_handle(queue_)};
    const DWORD count = watching_ ? 2 : 1;
    const auto milliseconds =
        static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INFINITE - 1));
    const DWORD ended = ::WaitForMultipleObjects(count, waits, FALSE, milliseconds);
    if (ended == WAIT_OBJECT_0) return watch_wait_end::woken;
    if (ended != WAIT_OBJECT_0 + 1) return watch_wait_end::timed_out;
    // Re-arms the notification; it fails once the directory is gone.
    if (!::FindNextChangeNotification(as_handle(queue_))) tear_down();
    return watch_wait_end::changed;
}

}  // namespace platform
