#include "ci/rerun_source.hpp"

#include <array>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "harness/describe_error.hpp"
#include "platform/owned_file.hpp"
#include "platform/text.hpp"
#include "report/utf8_append.hpp"
#include "ci/xml_reader.hpp"

namespace harness {

namespace {

// "LINE:COLUMN" of a byte offset, both from 1.
std::string position_of(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return std::to_string(line) + ":" + std::to_string(offset - line_start + 1);
}

std::string refusal_start(const std::string& file) {
    return "cannot read the failed tests of " + file + ": ";
}

report_read_failure failure_at(const std::string& file, std::string_view text, std::size_t offset,
                               std::string_view what) {
    return {refusal_start(file) + position_of(text, offset) + ": " + std::string(what)};
}

// Where in one line of JSON the nesting first goes past the limit, if it
// does. Brackets inside strings do not count; a line that is no JSON at
// all is refused by the parser after this.
std::optional<std::size_t> too_deep_at(std::string_view line) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (in_string) {
            if (c == '\\')
                ++at;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > json_nesting_limit) return at;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

// The members of one event that say what failed: the event object's own
// "type", "event" and "name", each when it is a string (the last of a
// member given twice counts). Read without building the document, so that
// what an event holds besides (a case's whole output) costs no tree.
class event_members final : public nlohmann::json_sax<nlohmann::json> {
public:
    enum member { type, event, name };

    bool is_object() const { return object_; }
    const std::optional<std::string>& operator[](member which) const { return values_[which]; }

    bool null() override { return value(nullptr); }
    bool boolean(bool) override { return value(nullptr); }
    bool number_integer(number_integer_t) override { return value(nullptr); }
    bool number_unsigned(number_unsigned_t) override { return value(nullptr); }
    bool number_float(number_float_t, const string_t&) override { return value(nullptr); }
    bool string(string_t& text) override { return value(&text); }
    bool binary(binary_t&) override { return value(nullptr); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) object_ = true;
        value(nullptr);
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        value(nullptr);
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& text) override {
        if (depth_ == 1) key_ = text == "type" ? 0 : text == "event" ? 1 : text == "name" ? 2 : -1;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // A value at the event's own level replaces what its member had.
    bool value(string_t* text) {
        if (depth_ != 1 || key_ < 0) return true;
        auto& slot = values_[static_cast<std::size_t>(key_)];
        if (text != nullptr)
            slot = std::move(*text);
        else
            slot.reset();
        key_ = -1;
        return true;
    }

    std::size_t depth_ = 0;
    bool object_ = false;
    int key_ = -1;
    std::array<std::optional<std::string>, 3> values_;
};

// One event per line; a failed case has a "failed" test event (cut short
// ones too). Events of other kinds, and members this harness does not
// write, are passed over.
std::variant<std::set<std::string>, report_read_failure> from_event_stream(std::string_view text,
                                                                           const std::string& file) {
    std::set<std::string> failed;
    std::size_t line_start = 0;
    while (line_start < text.size()) {
        auto line_end = text.find('\n', line_start);
        if (line_end == std::string_view::npos) line_end = text.size();
        const std::string_view line = text.substr(line_start, line_end - line_start);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
            if (const auto deep = too_deep_at(line))
                return failure_at(file, text, line_start + *deep,
                                  "JSON nested deeper than " + std::to_string(json_nesting_limit) + " levels");
            event_members members;
            try {
                if (!nlohmann::json::sax_parse(line, &members) || !members.is_object())
                    return failure_at(file, text, line_start, "not a JSON event");
                if (members[event_members::type] == "test" && members[event_members::event] == "failed") {
                    if (!members[event_members::name])
                        return failure_at(file, text, line_start, "a failed test without a name");
                    failed.insert(*members[event_members::name]);
                }
            } catch (const std::bad_alloc&) {
                return failure_at(file, text, line_start, "out of memory");
            }
        }
        line_start = line_end + 1;
    }
    return failed;
}

// A test case with a failure or error element failed; flaky attempts and
// reruns are elements of other names and say nothing of the final result.
// A failed case without a name cannot be run again, and running the rest
// as if it had not failed would lose it: the document is refused. One that
// did not fail is passed over, as nameless JSON events are.
std::variant<std::set<std::string>, report_read_failure> from_junit_document(std::string_view text,
                                                                             const std::string& file) {
    std::set<std::string> failed;
    bool in_case = false;
    std::optional<std::string> case_name;
    std::size_t case_offset = 0;
    bool case_failed = false;
    xml_visitor visit;
    visit.element_start = [&](const xml_element& element) {
        if (element.name == "testcase") {
            const auto name = element.attributes.find("name");
            in_case = true;
            case_name = name == element.attributes.end() ? std::nullopt : std::optional(name->second);
            case_offset = element.offset;
            case_failed = false;
        } else if (in_case && (element.name == "failure" || element.name == "error")) {
            case_failed = true;
        }
    };
    visit.element_end = [&](std::string_view name) {
        if (name != "testcase") return;
        if (case_failed && !case_name) throw xml_error{case_offset, "a test case without a name"};
        if (case_failed) failed.insert(*case_name);
        in_case = false;
    };
    try {
        read_xml(text, visit);
    } catch (const xml_error& error) {
        return failure_at(file, text, error.offset, error.what);
    }
    return failed;
}

// UTF-16 with its byte-order mark (what PowerShell 5's `>` writes) as
// UTF-8; none when a surrogate is unpaired or the text ends mid-unit.
std::variant<std::string, report_read_failure> utf8_of_utf16(std::string_view bytes, bool big_endian,
                                                             const std::string& file) {
    std::string text;
    text.reserve(bytes.size() / 2 * 3);
    const auto unit_at = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char32_t>(big_endian ? first << 8 | second : second << 8 | first);
    };
    for (std::size_t at = 2; at < bytes.size(); at += 2) {
        if (at + 1 == bytes.size()) return failure_at(file, text, text.size(), "UTF-16 that ends in half a unit");
        char32_t code = unit_at(at);
        if (code >= 0xD800 && code <= 0xDBFF && at + 3 < bytes.size()) {
            const char32_t low = unit_at(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        if (code >= 0xD800 && code <= 0xDFFF) return failure_at(file, text, text.size(), "an unpaired UTF-16 surrogate");
        append_utf8(text, code);
    }
    return text;
}

std::variant<std::set<std::string>, report_read_failure> from_utf8(std::string_view text, const std::string& file) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return failure_at(file, text, text.size(), "empty");
    if (text[first] == '<') return from_junit_document(text, file);
    if (text[first] == '{') return from_event_stream(text, file);
    return failure_at(file, text, first, "neither a JSON event stream nor a JUnit document");
}

}  // namespace

std::variant<std::set<std::string>, report_read_failure> failed_cases_in(std::string_view text,
                                                                         const std::string& file) {
    // Positions count from after the mark, as an editor shows them.
    if (text.starts_with("\xEF\xBB\xBF")) return from_utf8(text.substr(3), file);
    const bool little_endian = text.starts_with("\xFF\xFE");
    if (little_endian || text.starts_with("\xFE\xFF")) {
        try {
            auto utf8 = utf8_of_utf16(text, !little_endian, file);
            if (auto* failure = std::get_if<report_read_failure>(&utf8)) return std::move(*failure);
            return from_utf8(std::get<std::string>(utf8), file);
        } catch (const std::bad_alloc&) {
            return report_read_failure{refusal_start(file) + "out of memory for its text as UTF-8"};
        }
    }
    return from_utf8(text, file);
}

std::variant<std::set<std::string>, report_read_failure> read_failed_cases(const std::filesystem::path& file) {
    const std::string name = platform::lossy_path_text(file);
    auto opened = platform::open_regular_file(file);
    if (opened.outcome == platform::open_outcome::foreign)
        return report_read_failure{refusal_start(name) + "no regular file there to read"};
    if (opened.outcome != platform::open_outcome::opened)
        return report_read_failure{refusal_start(name) + describe_error(opened.error)};
    std::string text;
    std::error_code error;
    try {
        error = opened.file.read_all(rerun_file_limit, text);
    } catch (const std::bad_alloc&) {
        return report_read_failure{refusal_start(name) + "out of memory for its text"};
    }
    if (error == std::errc::file_too_large)
        return report_read_failure{refusal_start(name) + "larger than " + std::to_string(rerun_file_limit >> 20) +
                                   " MiB (" + std::to_string(rerun_file_limit) +
                                   " bytes), the most a rerun file may hold"};
    if (error) return report_read_failure{refusal_start(name) + describe_error(error)};
    return failed_cases_in(text, name);
}

}  // namespace harness
