#pragma once
// The listener record kivery/{id}/info.json: who listens for an id, since
// when, and whether it has gone offline.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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
};

std::filesystem::path record_path(const std::filesystem::path& listener_dir);

// The lock file that listeners hold while they read and then write the
// record, so that deciding "nobody listens" and writing "I listen" happen
// as one step among processes.
std::filesystem::path record_lock_path(const std::filesystem::path& listener_dir);

// None when the file is missing or not a JSON object; absent or mistyped
// members keep their defaults (pid 0 names no process).
std::optional<listener_record> read_listener_record(const std::filesystem::path& listener_dir);

std::error_code write_listener_record(const std::filesystem::path& listener_dir, const listener_record& record);

// Online: not marked offline and its process still runs. A listener that
// was killed never marks itself offline, so the process is what counts.
bool record_is_live(const listener_record& record);

}  // namespace kiv
