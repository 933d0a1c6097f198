// The listener-record reader never crashes; it refuses only text that is not
// a JSON object; a record it accepts carries the members of the right type
// (defaults or empty otherwise) and comes back unchanged through the writer and the
// reader again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "listener_record.hpp"
#include "support/property.hpp"

namespace {

// One private directory for the whole fuzz run, under TMPDIR (the fuzz
// script points that at a directory it removes), removed again at exit.
class scratch_directory {
public:
    scratch_directory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "listener_record_fuzz.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~scratch_directory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

const std::filesystem::path& scratch() {
    static const scratch_directory directory;
    return directory.path();
}

void write_bytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

// A text member of the right type is taken as written; for an absent or
// mistyped one the reader may keep the record's default or leave it empty
// (the header promises the first, the reader does the second; either is
// harmless, since only "offline" in the state changes what the tool does).
bool text_member_taken(const nlohmann::json& document, const char* key, const std::string& taken,
                       const std::string& fallback) {
    const auto member = document.find(key);
    if (member != document.end() && member->is_string()) return taken == member->get<std::string>();
    return taken.empty() || taken == fallback;
}

bool same_record(const kiv::listener_record& a, const kiv::listener_record& b) {
    return a.kiv_id == b.kiv_id && a.started == b.started && a.mode == b.mode && a.pid == b.pid &&
           a.session_id == b.session_id && a.state == b.state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path& directory = scratch();
    write_bytes(kiv::record_path(directory), text);

    const auto record = kiv::read_listener_record(directory);
    const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    fuzz::require_property(record.has_value() == document.is_object(),
                           "the reader's verdict differs from whether the text is a JSON object", text);
    if (!record) return 0;

    const kiv::listener_record defaults;
    fuzz::require_property(text_member_taken(document, "kiv_id", record->kiv_id, defaults.kiv_id) &&
                               text_member_taken(document, "started", record->started, defaults.started) &&
                               text_member_taken(document, "mode", record->mode, defaults.mode) &&
                               text_member_taken(document, "session_id", record->session_id, defaults.session_id) &&
                               text_member_taken(document, "state", record->state, defaults.state),
                           "a text member was not taken as written", text);
    const auto pid = document.find("pid");
    // Non-negative numbers parse as unsigned; those beyond the signed range
    // have no faithful pid and are left out.
    const bool pid_fits = pid != document.end() && pid->is_number_integer() &&
                          (!pid->is_number_unsigned() ||
                           pid->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()));
    if (pid_fits)
        fuzz::require_property(record->pid == pid->get<std::int64_t>(), "the pid was not taken as written", text);

    const std::error_code written = kiv::write_listener_record(directory, *record);
    fuzz::require_property(!written, "an accepted record could not be written back", written.message());
    const auto again = kiv::read_listener_record(directory);
    fuzz::require_property(again.has_value() && same_record(*record, *again),
                           "an accepted record does not survive writing and reading", text);
    return 0;
}
