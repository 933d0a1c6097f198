#include "platform/thread.hpp"

namespace platform {

std::string_view truncate_utf8(std::string_view name, std::size_t max_bytes) noexcept {
    if (name.size() <= max_bytes) return name;
    std::size_t end = max_bytes;
    // Step back over continuation bytes (10xxxxxx) so the cut falls before
    // the lead byte of a sequence that does not fit whole.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

os_thread::os_thread(os_thread&& other) noexcept : handle_(other.handle_), started_(other.started_) {
    other.started_ = false;
}

os_thread& os_thread::operator=(os_thread&& other) noexcept {
    if (this != &other) {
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
