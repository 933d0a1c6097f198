/*
 * Converts a listener record to and from JSON text, stores it as info.json in the listener
 * directory, and judges whether the listener it describes still runs. Reading passes the file's
 * text to the parser, and writing passes the serialized text to an atomic file write. No function
 * here takes the record lock, so a caller that reads the record, decides on it and then writes
 * must hold that lock across all three steps.
 */
#include "listener_record.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "files.hpp"
#include "platform/owned_file.hpp"
#include "platform/self.hpp"

namespace kiv {
namespace {

// A null or a number under the key counts as absent, because get<std::string> would throw on it.
std::string string_member(const nlohmann::json& object, const char* key) {
    const auto member = object.find(key);
    return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}

}  // namespace

std::filesystem::path record_path(const std::filesystem::path& listener_dir) {
    return listener_dir / "info.json";
}

std::filesystem::path record_lock_path(const std::filesystem::path& listener_dir) {
    return listener_dir / "info.lock";
}

std::optional<listener_record> parse_listener_record(std::string_view text) {
    // With exceptions off, malformed text yields a discarded value, which is not an object either,
    // so the one check below covers both broken text and valid JSON such as an array.
    const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return std::nullopt;

    // The struct's defaults for mode and state do not survive parsing: a missing member becomes an
    // empty string. An empty state is not "offline", so record_is_live still goes on to the lock
    // or the pid.
    listener_record record;
    record.kiv_id = string_member(document, "kiv_id");
    record.started = string_member(document, "started");
    record.mode = string_member(document, "mode");
    record.session_id = string_member(document, "session_id");
    record.state = string_member(document, "state");
    record.owner_lock = string_member(document, "owner_lock");
    const auto pid = document.find("pid");
    if (pid != document.end() && pid->is_number_integer()) record.pid = pid->get<std::int64_t>();
    return record;
}

std::string listener_record_text(const listener_record& record) {
    // Member order as the other writers of this file use it.
    nlohmann::ordered_json document;
    document["kiv_id"] = record.kiv_id;
    document["started"] = record.started;
    document["mode"] = record.mode;
    document["pid"] = record.pid;
    document["session_id"] = record.session_id;
    document["state"] = record.state;
    if (!record.owner_lock.empty()) document["owner_lock"] = record.owner_lock;
    // One line without indentation. Bytes that are not valid UTF-8 are replaced, where the default
    // handler would throw and leave the record unwritten.
    return document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<listener_record> read_listener_record(const std::filesystem::path& listener_dir) {
    const auto text = read_file(record_path(listener_dir));
    if (!text) return std::nullopt;
    return parse_listener_record(*text);
}

std::error_code write_listener_record(const std::filesystem::path& listener_dir, const listener_record& record) {
    // Left unsynced: a record lost in a crash reads as offline, which is
    // what a listener is after a crash.
    return write_file_atomically(record_path(listener_dir), listener_record_text(record));
}

bool record_is_live(const listener_record& record, const std::filesystem::path& listener_dir) {
    if (record.state == state_offline) return false;
    if (!record.owner_lock.empty()) {
        // Only the one name kiv writes: a record cannot point us elsewhere.
        if (record.owner_lock != listener_lock_name) return false;
        // Trying to take the lock is the test. Only held_elsewhere counts as live; an attempt that
        // gets the lock, or any other outcome, means the listener has ended.
        return platform::open_existing(listener_dir / listener_lock_name, /*lock=*/true).outcome ==
               platform::open_outcome::held_elsewhere;
    }
    // The range is checked before the cast narrows the value: 4294967297 would otherwise become 1
    // and test an unrelated process.
    if (record.pid <= 0 || record.pid > std::numeric_limits<std::uint32_t>::max()) return false;
    return platform::process_is_alive(static_cast<std::uint32_t>(record.pid));
}

}  // namespace kiv
