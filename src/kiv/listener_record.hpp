#pragma once
// The listener record kivery/{id}/info.json: who listens for an id, since
// when, and whether it has gone offline.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kiv {

inline constexpr const char* state_listening = "listener";
inline constexpr const char* state_offline = "offline";

struct listener_record {
    std::string kiv_id;
    std::string started;  // UTC, e.g. 2026-04-19T00:00:00Z
    std::string mode = "listen";
    std::int64_t pid = 0;
    std::string session_id;
    std::string state = state_listening;
    // Set by kiv's own listeners: the file in the listener directory whose
    // lock the listener holds for its whole life. Empty in records that
    // others wrote.
    std::string owner_lock;
};

// The lock file kiv's listeners hold while they run.
inline constexpr const char* listener_lock_name = "listener.lock";

std::filesystem::path record_path(const std::filesystem::path& listener_dir);

// The lock file that listeners hold while they read and then write the
// record, so that deciding "nobody listens" and writing "I listen" happen
// as one step among processes.
std::filesystem::path record_lock_path(const std::filesystem::path& listener_dir);

// None when the text is not a JSON object; absent or mistyped members are
// left empty (pid 0 names no process).
std::optional<listener_record> parse_listener_record(std::string_view text);
std::string listener_record_text(const listener_record& record);

// None when the file is missing or does not parse.
std::optional<listener_record> read_listener_record(const std::filesystem::path& listener_dir);

std::error_code write_listener_record(const std::filesystem::path& listener_dir, const listener_record& record);

// Online: not marked offline and its listener still runs. A listener that
// was killed never marks itself offline. For a record kiv wrote, the lock
// its listener held tells, since a process id may have been reused since;
// for a record written by others, a running process with its pid does.
bool record_is_live(const listener_record& record, const std::filesystem::path& listener_dir);

}  // namespace kiv
