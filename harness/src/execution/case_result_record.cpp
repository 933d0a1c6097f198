/*
 * Writes a case's result as text and reads it back. The writer emits a fixed sequence of named
 * lines, and the reader takes them in the same order through a cursor that only moves forward,
 * giving up at the first mismatch. Free text goes after its byte count, so its content is never
 * searched for a delimiter, and an absent optional value is written as "-". Names, order and
 * separators are spelled out on both sides, so a change to one needs the same change to the other.
 */
#include "execution/case_result_record.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

namespace harness {

namespace {

// A line of its own before the fields and after them: a file that lacks
// the last line was cut short, whatever came before it. The message is
// counted in bytes, so it may hold any byte, line ends and "end" included.
constexpr std::string_view record_header = "harness case result 4";
constexpr std::string_view record_end = "end";

// The kinds a case's process can end with, by name, so that the text does
// not depend on the order of the enumeration.
constexpr outcome_kind recorded_kinds[] = {outcome_kind::passed, outcome_kind::failed,
                                           outcome_kind::failed_with_message, outcome_kind::failed_for_time,
                                           outcome_kind::ignored};

// A cut_short record still gets a name here, but that name is not among the recorded kinds, so the
// reader refuses the text.
std::string_view kind_name(outcome_kind kind) {
    switch (kind) {
        case outcome_kind::passed:
            return "passed";
        case outcome_kind::failed:
            return "failed";
        case outcome_kind::failed_with_message:
            return "failed_with_message";
        case outcome_kind::failed_for_time:
            return "failed_for_time";
        case outcome_kind::ignored:
            return "ignored";
        case outcome_kind::cut_short:
            break;
    }
    return "cut_short";
}

// The shortest text that reads back as the same double: std::to_chars
// rounds without the C runtime's locale.
std::string number_text(double value) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the conversion always fits and its error code needs no check.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

std::optional<double> finite_number(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use: "1.5x" gives 1.5 with `end` on the x,
    // so only a parse that reaches the end counts. It also accepts "inf" and "nan", which the last
    // test refuses.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Digits only: from_chars skips no space and takes no plus sign, nor a minus for an unsigned type.
// Empty text and a number too large for std::size_t come back as errors, hence as none.
std::optional<std::size_t> count(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Reads the text front to back; every step fails on anything but what the
// writer puts there.
class record_reader {
public:
    // Keeps a view, not a copy: the text must outlive the reader and every view it hands out.
    explicit record_reader(std::string_view text) : rest_(text) {}

    // The next line, without its line feed; none when no line feed is left.
    std::optional<std::string_view> line() {
        const auto end = rest_.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        const auto taken = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        return taken;
    }

    // The value of the line "NAME VALUE".
    std::optional<std::string_view> field(std::string_view name) {
        const auto taken = line();
        // The size test comes first because it makes the index name.size() valid. For "time", the
        // line "time 0.5" gives "0.5", while "timer 1" fails on the r where the space belongs.
        if (!taken || taken->size() <= name.size() || !taken->starts_with(name) || (*taken)[name.size()] != ' ')
            return std::nullopt;
        return taken->substr(name.size() + 1);
    }

    std::optional<std::string_view> bytes(std::size_t length) {
        // Tested before anything is taken: substr would quietly shorten the result, and
        // remove_prefix past the end is undefined.
        if (rest_.size() < length) return std::nullopt;
        const auto taken = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return taken;
    }

    // "NAME LENGTH", a line feed, that many bytes and a line feed.
    std::optional<std::string_view> counted_bytes(std::string_view name) {
        const auto length_text = field(name);
        const auto length = length_text ? count(*length_text) : std::nullopt;
        if (!length) return std::nullopt;
        const auto taken = bytes(*length);
        // The line after the bytes must exist and be empty. A missing line feed gives none, which
        // differs from an empty view, and a length that is too small leaves some of the bytes on
        // this line.
        if (!taken || line() != std::string_view()) return std::nullopt;
        return taken;
    }

    bool at_end() const noexcept { return rest_.empty(); }

private:
    std::string_view rest_;
};

// Searches the recorded kinds only, so an unknown name and "cut_short" both give none.
std::optional<outcome_kind> kind_named(std::string_view name) {
    for (const outcome_kind kind : recorded_kinds)
        if (kind_name(kind) == name) return kind;
    return std::nullopt;
}

}  // namespace

// Most pieces begin with the line feed that ends the line before. A passed case of half a second
// with nothing else to tell becomes the header, "kind passed", "time 0.5", "bench -", "message 0",
// an empty line, "failure -", "unwritten 0", an empty line and "end".
std::string case_result_record_text(const case_result_record& record) {
    std::string text(record_header);
    text.append("\nkind ").append(kind_name(record.kind));
    text.append("\ntime ").append(record.exec_time ? number_text(record.exec_time->count()) : "-");
    text.append("\nbench ");
    if (record.bench) {
        text.append(number_text(record.bench->median_ns)).append(" ").append(number_text(record.bench->spread_ns));
    } else {
        text.append("-");
    }
    text.append("\nmessage ").append(std::to_string(record.message.size())).append("\n");
    text.append(record.message).append("\n");
    text.append("failure ");
    if (const auto& failure = record.first_failure) {
        text.append(std::to_string(failure->where.line)).append(" ").append(std::to_string(failure->where.column));
        text.append("\nfile ").append(std::to_string(failure->where.file.size())).append("\n").append(failure->where.file);
        text.append("\nsaid ").append(std::to_string(failure->message.size())).append("\n").append(failure->message);
    } else {
        text.append("-");
    }
    text.append("\nunwritten ").append(std::to_string(record.unwritten.size())).append("\n").append(record.unwritten);
    text.append("\n").append(record_end).append("\n");
    return text;
}

std::optional<case_result_record> read_case_result_record(std::string_view text) {
    record_reader in(text);
    if (in.line() != record_header) return std::nullopt;
    case_result_record record;

    const auto kind = in.field("kind");
    if (!kind) return std::nullopt;
    const auto named = kind_named(*kind);
    if (!named) return std::nullopt;
    record.kind = *named;

    const auto time = in.field("time");
    if (!time) return std::nullopt;
    if (*time != "-") {
        const auto value = finite_number(*time);
        if (!value) return std::nullopt;
        record.exec_time = seconds(*value);
    }

    const auto bench = in.field("bench");
    if (!bench) return std::nullopt;
    if (*bench != "-") {
        // Splits at the first space: "12.5 0.25" gives 12.5 and 0.25. A second space would stay in
        // the spread's text, which finite_number then refuses.
        const auto space = bench->find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        const auto median = finite_number(bench->substr(0, space));
        const auto spread = finite_number(bench->substr(space + 1));
        if (!median || !spread) return std::nullopt;
        record.bench = bench_samples{*median, *spread};
    }

    const auto length_text = in.field("message");
    const auto length = length_text ? count(*length_text) : std::nullopt;
    if (!length) return std::nullopt;
    const auto message = in.bytes(*length);
    if (!message) return std::nullopt;
    record.message = std::string(*message);
    // Takes the line feed that follows the message, which is not part of its counted length.
    if (in.line() != std::string_view()) return std::nullopt;

    const auto failure = in.field("failure");
    if (!failure) return std::nullopt;
    if (*failure != "-") {
        const auto space = failure->find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        const auto line = count(failure->substr(0, space));
        const auto column = count(failure->substr(space + 1));
        const auto file = in.counted_bytes("file");
        const auto said = in.counted_bytes("said");
        if (!line || !column || !file || !said || *line > UINT_MAX || *column > UINT_MAX) return std::nullopt;
        record.first_failure = failure_point{
            {std::string(*file), static_cast<unsigned>(*line), static_cast<unsigned>(*column)}, std::string(*said)};
    }
    const auto unwritten = in.counted_bytes("unwritten");
    if (!unwritten) return std::nullopt;
    record.unwritten = std::string(*unwritten);
    // Without its final line feed the last line does not count as a line, and text after it is
    // refused too.
    if (in.line() != record_end || !in.at_end()) return std::nullopt;
    return record;
}

}  // namespace harness
