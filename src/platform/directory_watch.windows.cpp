#include "platform/directory_watch.hpp"

#include <algorithm>

#include <windows.h>

#include "platform/unique_handle.hpp"

namespace platform {
namespace {

HANDLE as_handle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

// The volume serial and file index that tell this directory from one made
// later under its name; both 0 when it cannot be opened: gone, or pending
// deletion while a handle (the change notification's own) still holds it.
void identify(const std::filesystem::path& directory, std::uint64_t (&identity)[2]) {
    identity[0] = identity[1] = 0;
    const unique_handle handle(::CreateFileW(directory.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) return;
    BY_HANDLE_FILE_INFORMATION facts{};
    if (::GetFileInformationByHandle(handle.get(), &facts)) {
        identity[0] = facts.dwVolumeSerialNumber;
        identity[1] = (static_cast<std::uint64_t>(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow;
    }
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
    if (watching_) identify(directory_, identity_);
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
    const bool signalled = ended == WAIT_OBJECT_0 + 1;
    // Re-arms the notification; it fails once the directory is gone.
    if (signalled && !::FindNextChangeNotification(as_handle(queue_))) {
        tear_down();
        return watch_wait_end::changed;
    }
    // A directory deleted under the notification may signal nothing (wine)
    // or signal and stay pending deletion for as long as the notification
    // holds it, so that nobody can make it anew: whatever ended the wait,
    // a directory that is no longer the one watched ends the watch.
    if (watching_ && (identity_[0] != 0 || identity_[1] != 0)) {
        std::uint64_t now[2];
        identify(directory_, now);
        if (now[0] != identity_[0] || now[1] != identity_[1]) {
            tear_down();
            return watch_wait_end::changed;
        }
    }
    return signalled ? watch_wait_end::changed : watch_wait_end::timed_out;
}

}  // namespace platform
