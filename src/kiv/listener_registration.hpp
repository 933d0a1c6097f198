#pragma once
// Ownership of a listener's record for as long as this process listens.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "listener_record.hpp"
#include "platform/owned_file.hpp"

namespace kiv {

// With the record lock held: the pid of another listener that holds the
// id by its live record, else none. A record naming this process is never
// another listener's: its pid was reused from a listener that has ended.
std::optional<std::int64_t> other_live_listener(const std::filesystem::path& listener_dir);

class listener_registration {
public:
    // Creates the listener directory with its inbox and ready marker, takes
    // the listener lock for this process's life and writes a live record
    // naming it. The caller holds the record lock. Throws std::system_error.
    listener_registration(std::filesystem::path listener_dir, const std::string& id);
    listener_registration(const listener_registration&) = delete;
    listener_registration& operator=(const listener_registration&) = delete;
    // Marks the record offline, unless another listener has taken it over.
    ~listener_registration();

    // False once the listener directory was removed under us: the record
    // and the lock that vouch for this listener are gone, and another
    // listener could be accepted.
    bool intact() const noexcept;

    // After the directory was removed: registers anew (under the record
    // lock) unless another listener took the id meanwhile; then false,
    // with its pid in `other_pid`. Throws std::system_error.
    bool register_again(std::int64_t& other_pid);

private:
    void register_here();

    std::filesystem::path listener_dir_;
    listener_record record_;
    platform::owned_file lifetime_lock_;
};

}  // namespace kiv
