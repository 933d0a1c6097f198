/*
 * Passes a thread between owners; started_ marks the one still holding it.
 */
#include "platform/thread.hpp"

namespace platform {

os_thread::os_thread(os_thread&& other) noexcept : handle_(other.handle_), started_(other.started_) {
    other.started_ = false;
}

os_thread& os_thread::operator=(os_thread&& other) noexcept {
    if (this != &other) {
        // Without this, the thread held so far would never be joined or detached.
        detach();
        handle_ = other.handle_;
        started_ = other.started_;
        other.started_ = false;
    }
    return *this;
}

os_thread::~os_thread() {
    detach();
}

}  // namespace platform
