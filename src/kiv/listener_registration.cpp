/*
 * Claims a listener id by holding a lock file for the object's life and writing a record that
 * names this process, then marks that record offline on destruction. The constructor and
 * register_again share register_here, which must run under the record lock: the constructor's
 * caller holds it, while register_again takes it itself. The pid and session id in the written
 * record later let the destructor tell its own record from a successor's.
 */
#include "listener_registration.hpp"

#include <chrono>
#include <random>
#include <system_error>

#include "files.hpp"
#include "inbox.hpp"
#include "platform/owned_file.hpp"
#include "platform/private_directories.hpp"
#include "platform/self.hpp"
#include "platform/text.hpp"
#include "utc_time.hpp"

namespace kiv {
namespace {

// Sixteen digits of four bits use up the 64 random bits, lowest bits first, so a value ending in
// 0x2f gives an id starting with "f2". The loop counts digits, not remaining bits, so zeros at the
// top still fill the id to 16.
std::string new_session_id() {
    std::random_device device;
    std::mt19937_64 generator((static_cast<std::uint64_t>(device()) << 32) ^ device());
    static constexpr char digits[] = "0123456789abcdef";
    std::string id;
    for (std::uint64_t bits = generator(); id.size() < 16; bits >>= 4) id += digits[bits & 15];
    return id;
}

}  // namespace

std::optional<std::int64_t> other_live_listener(const std::filesystem::path& listener_dir) {
    const auto existing = read_listener_record(listener_dir);
    if (!existing || !record_is_live(*existing, listener_dir) ||
        existing->pid == static_cast<std::int64_t>(platform::current_process_id())) {
        return std::nullopt;
    }
    // A live record that holds its lock but has no usable pid gives 0 here, so callers must test
    // the optional and not the number.
    return existing->pid;
}

listener_registration::listener_registration(std::filesystem::path listener_dir, const std::string& id)
    : listener_dir_(std::move(listener_dir)) {
    record_.kiv_id = id;
    record_.pid = platform::current_process_id();
    record_.state = state_listening;
    record_.owner_lock = listener_lock_name;
    // If this throws, the destructor does not run; the record is the last thing written, so no
    // live record is left to mark offline.
    register_here();
}

void listener_registration::register_here() {
    const std::filesystem::path inbox = inbox_path(listener_dir_);
    if (const auto error = platform::create_private_directories(inbox)) {
        throw std::system_error(error, "cannot create " + platform::lossy_path_text(inbox));
    }
    // Directories an older kiv left readable by everyone.
    platform::make_private(inbox);
    platform::make_private(listener_dir_);
    const std::filesystem::path ready = listener_dir_ / "ready";
    if (!std::filesystem::exists(ready)) {
        if (const auto error = write_file_atomically(ready, {})) {
            throw std::system_error(error, "cannot write " + platform::lossy_path_text(ready));
        }
    }
    // The lock comes before the record: a record naming a lock that nobody holds reads as ended,
    // and another listener could take the id. On a repeated registration the assignment replaces
    // the handle to the removed lock file.
    lifetime_lock_ = platform::wait_for_lock(listener_dir_ / listener_lock_name);

    record_.started = utc_time_text(std::chrono::system_clock::now());
    // Each registration gets its own session id, so a later listener that happens to reuse this
    // pid still differs in the destructor's comparison.
    record_.session_id = new_session_id();
    if (const auto error = write_listener_record(listener_dir_, record_)) {
        throw std::system_error(error, "cannot write " + platform::lossy_path_text(record_path(listener_dir_)));
    }
}

// Holding an open lock is not enough. Other processes find the lock by its path, so the open file
// must also still be the one under that name.
bool listener_registration::intact() const noexcept {
    return lifetime_lock_.is_open() && lifetime_lock_.still_named(listener_dir_ / listener_lock_name);
}

bool listener_registration::register_again(std::int64_t& other_pid) {
    // The directory has to exist again before the lock file inside it can be opened.
    if (const auto error = platform::create_private_directories(listener_dir_)) {
        throw std::system_error(error, "cannot create " + platform::lossy_path_text(listener_dir_));
    }
    // Held until return, so the check for another listener and the new record form one step. When
    // another listener is found, its record stays untouched.
    const platform::owned_file lock = platform::wait_for_lock(record_lock_path(listener_dir_));
    if (const auto other = other_live_listener(listener_dir_)) {
        other_pid = *other;
        return false;
    }
    register_here();
    return true;
}

// Members are destroyed after this body, so the listener lock is still held while the offline
// record is being written.
listener_registration::~listener_registration() {
    // No record lock here: every kiv writer of this record first finds it
    // live, and it stays live (this process holds the listener lock) until
    // the offline record is written; the check and the write cannot be
    // split by another listener taking the id.
    try {
        if (!intact()) return;
        const auto current = read_listener_record(listener_dir_);
        if (!current || current->pid != record_.pid || current->session_id != record_.session_id) return;
        // Starts from the record as it stands on disk and changes the state alone.
        listener_record offline = *current;
        offline.state = state_offline;
        (void)write_listener_record(listener_dir_, offline);
    } catch (...) {
        // Going offline is best effort: a released lock reads as offline anyway.
    }
}

}  // namespace kiv
