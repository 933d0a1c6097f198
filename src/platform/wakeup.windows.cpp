#include "platform/wakeup.hpp"

#include <system_error>

#include <windows.h>

namespace platform {

wakeup::wakeup() {
    // Manual reset: once raised it stays raised for every later wait.
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "cannot create an event");
    }
    read_ = reinterpret_cast<std::intptr_t>(event);
    write_ = read_;
}

wakeup::~wakeup() {
    ::CloseHandle(reinterpret_cast<HANDLE>(read_));
}

void wakeup::raise() const noexcept {
    ::SetEvent(reinterpret_cast<HANDLE>(write_));
}

}  // namespace platform
