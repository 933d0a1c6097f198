#include "listener_registration.hpp"

#include <chrono>
#include <random>
#include <system_error>

#include "files.hpp"
#include "inbox.hpp"
#include "platform/file_lock.hpp"
#include "platform/self.hpp"
#include "platform/text.hpp"
#include "utc_time.hpp"

namespace kiv {
namespace {

std::string new_session_id() {
    std::random_device device;
    std::mt19937_64 generator((static_cast<std::uint64_t>(device()) << 32) ^ device());
    static constexpr char digits[] = "0123456789abcdef";
    std::string id;
    for (std::uint64_t bits = generator(); id.size() < 16; bits >>= 4) id += digits[bits & 15];
    return id;
}

}  // namespace

listener_registration::listener_registration(std::filesystem::path listener_dir, const std::string& id)
    : listener_dir_(std::move(listener_dir)) {
    std::filesystem::create_directories(inbox_path(listener_dir_));
    const std::filesystem::path ready = listener_dir_ / "ready";
    if (!std::filesystem::exists(ready)) {
        if (const auto error = write_file_atomically(ready, {})) {
            throw std::system_error(error, "cannot write " + platform::lossy_path_text(ready));
        }
    }

    record_.kiv_id = id;
    record_.started = utc_time_text(std::chrono::system_clock::now());
    record_.pid = platform::current_process_id();
    record_.session_id = new_session_id();
    record_.state = state_listening;
    if (const auto error = write_listener_record(listener_dir_, record_)) {
        throw std::system_error(error, "cannot write " + platform::lossy_path_text(record_path(listener_dir_)));
    }
}

listener_registration::~listener_registration() {
    try {
        const platform::file_lock lock(record_lock_path(listener_dir_));
        const auto current = read_listener_record(listener_dir_);
        if (!current || current->pid != record_.pid || current->session_id != record_.session_id) return;
        listener_record offline = *current;
        offline.state = state_offline;
        (void)write_listener_record(listener_dir_, offline);
    } catch (...) {
        // Going offline is best effort: a dead pid reads as offline anyway.
    }
}

}  // namespace kiv
