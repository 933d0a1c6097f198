#include "listener_record.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "files.hpp"
#include "platform/self.hpp"

namespace kiv {
namespace {

std::string string_member(const nlohmann::json& object, const char* key, std::string fallback) {
    const auto member = object.find(key);
    return member != object.end() && member->is_string() ? member->get<std::string>() : fallback;
}

}  // namespace

std::filesystem::path record_path(const std::filesystem::path& listener_dir) {
    return listener_dir / "info.json";
}

std::filesystem::path record_lock_path(const std::filesystem::path& listener_dir) {
    return listener_dir / "info.lock";
}

std::optional<listener_record> read_listener_record(const std::filesystem::path& listener_dir) {
    const auto text = read_file(record_path(listener_dir));
    if (!text) return std::nullopt;
    const auto document = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return std::nullopt;

    listener_record record;
    record.kiv_id = string_member(document, "kiv_id", {});
    record.started = string_member(document, "started", {});
    record.mode = string_member(document, "mode", {});
    record.session_id = string_member(document, "session_id", {});
    record.state = string_member(document, "state", {});
    const auto pid = document.find("pid");
    if (pid != document.end() && pid->is_number_integer()) record.pid = pid->get<std::int64_t>();
    return record;
}

std::error_code write_listener_record(const std::filesystem::path& listener_dir, const listener_record& record) {
    // Member order as the other writers of this file use it.
    nlohmann::ordered_json document;
    document["kiv_id"] = record.kiv_id;
    document["started"] = record.started;
    document["mode"] = record.mode;
    document["pid"] = record.pid;
    document["session_id"] = record.session_id;
    document["state"] = record.state;
    const std::string text = document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return write_file_atomically(record_path(listener_dir), text);
}

bool record_is_live(const listener_record& record) {
    if (record.state == state_offline) return false;
    if (record.pid <= 0 || record.pid > std::numeric_limits<std::uint32_t>::max()) return false;
    return platform::process_is_alive(static_cast<std::uint32_t>(record.pid));
}

}  // namespace kiv
