// The reader of a case's result record never crashes; it accepts only a
// text that starts with the header and ends with the end line, and nothing
// cut from or added to the end of an accepted text; an accepted record,
// and a record made of any bytes, come back unchanged through the writer
// and the reader.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "execution/case_result_record.hpp"
#include "support/property.hpp"

namespace {

using harness::case_result_record;

bool same(const case_result_record& a, const case_result_record& b) {
    return a.kind == b.kind && a.message == b.message && a.exec_time == b.exec_time &&
           a.bench.has_value() == b.bench.has_value() &&
           (!a.bench || (a.bench->median_ns == b.bench->median_ns && a.bench->spread_ns == b.bench->spread_ns));
}

// A refused prefix or extension is what tells a complete record from one
// whose writer died: checked for one byte either way, where a lenient
// reader would slip.
void require_only_whole(const std::string& text) {
    fuzz::require_property(!harness::read_case_result_record(std::string_view(text).substr(0, text.size() - 1)),
                           "a record one byte short was accepted", text);
    fuzz::require_property(!harness::read_case_result_record(text + "\n"), "a record with a byte more was accepted",
                           text);
}

void require_round_trip(const case_result_record& record, std::string_view evidence) {
    const std::string text = harness::case_result_record_text(record);
    const auto again = harness::read_case_result_record(text);
    fuzz::require_property(again.has_value() && same(*again, record), "a record did not survive writing and reading",
                           evidence);
    require_only_whole(text);
}

// Eight bytes as a double, when they make a finite one.
std::optional<double> finite_double(const std::uint8_t* data) {
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// A record made of the input: a kind from the first byte, the time and the
// samples from the next 24 when they are finite doubles, the message from
// the rest.
case_result_record record_of(const std::uint8_t* data, std::size_t size) {
    constexpr harness::outcome_kind kinds[] = {harness::outcome_kind::passed, harness::outcome_kind::failed,
                                               harness::outcome_kind::failed_with_message,
                                               harness::outcome_kind::failed_for_time, harness::outcome_kind::ignored};
    case_result_record record;
    if (size == 0) return record;
    record.kind = kinds[data[0] % std::size(kinds)];
    ++data;
    --size;
    if (size >= 24) {
        if (const auto time = finite_double(data)) record.exec_time = harness::seconds(*time);
        const auto median = finite_double(data + 8);
        const auto spread = finite_double(data + 16);
        if (median && spread) record.bench = harness::bench_samples{*median, *spread};
        data += 24;
        size -= 24;
    }
    record.message.assign(reinterpret_cast<const char*>(data), size);
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto record = harness::read_case_result_record(text)) {
        fuzz::require_property(text.starts_with("harness case result ") && text.ends_with("\nend\n"),
                               "a text without the header or the end line was accepted", text);
        require_only_whole(text);
        require_round_trip(*record, text);
    }
    require_round_trip(record_of(data, size), text);
    return 0;
}
