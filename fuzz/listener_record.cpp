// The listener-record parser never crashes; it refuses only text that is
// not a JSON object; a record it accepts carries the members of the right
// type (empty otherwise) and comes back unchanged through the writer and
// the parser again. All in memory: the file round trip is a unit test's.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "listener_record.hpp"
#include "support/property.hpp"

namespace {

// A text member of the right type is taken as written; an absent or
// mistyped one is left empty, as the reader's header promises.
bool text_member_taken(const nlohmann::json& document, const char* key, const std::string& taken) {
    const auto member = document.find(key);
    if (member != document.end() && member->is_string()) return taken == member->get<std::string>();
    return taken.empty();
}

bool same_record(const kiv::listener_record& a, const kiv::listener_record& b) {
    return a.kiv_id == b.kiv_id && a.started == b.started && a.mode == b.mode && a.pid == b.pid &&
           a.session_id == b.session_id && a.state == b.state && a.owner_lock == b.owner_lock;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto record = kiv::parse_listener_record(text);
    const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    fuzz::require_property(record.has_value() == document.is_object(),
                           "the reader's verdict differs from whether the text is a JSON object", text);
    if (!record) return 0;

    fuzz::require_property(text_member_taken(document, "kiv_id", record->kiv_id) &&
                               text_member_taken(document, "started", record->started) &&
                               text_member_taken(document, "mode", record->mode) &&
                               text_member_taken(document, "session_id", record->session_id) &&
                               text_member_taken(document, "state", record->state) &&
                               text_member_taken(document, "owner_lock", record->owner_lock),
                           "a text member was not taken as written", text);
    const auto pid = document.find("pid");
    // Non-negative numbers parse as unsigned; those beyond the signed range
    // have no faithful pid and are left out.
    const bool pid_fits = pid != document.end() && pid->is_number_integer() &&
                          (!pid->is_number_unsigned() ||
                           pid->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()));
    if (pid_fits)
        fuzz::require_property(record->pid == pid->get<std::int64_t>(), "the pid was not taken as written", text);

    const auto again = kiv::parse_listener_record(kiv::listener_record_text(*record));
    fuzz::require_property(again.has_value() && same_record(*record, *again),
                           "an accepted record does not survive writing and reading", text);
    return 0;
}
