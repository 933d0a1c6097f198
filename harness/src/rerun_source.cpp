/*
 * Turns the text of an earlier run's report into the set of case names that failed in it. A report
 * on disk is loaded whole and handed to the text entry point, which picks the JSON or XML reader
 * by the first character that is not blank. Both readers collect into a set, so a name that failed
 * several times appears once. Malformed input and read errors come back as a `report_read_failure`
 * value, while an empty set is a valid answer.
 */
#include "rerun_source.hpp"

#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/owned_file.hpp"
#include "platform/text.hpp"
#include "xml_reader.hpp"

namespace harness {

namespace {

// "LINE:COLUMN" of a byte offset, both from 1.
std::string position_of(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    // The offset may equal the text's size, as it does for an empty report, so the loop is bounded
    // by both.
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return std::to_string(line) + ":" + std::to_string(offset - line_start + 1);
}

report_read_failure failure_at(const std::string& file, std::string_view text, std::size_t offset,
                               std::string_view what) {
    return {"cannot read the failed tests of " + file + ": " + position_of(text, offset) + ": " + std::string(what)};
}

// One event per line; a failed case has a "failed" test event (cut short
// ones too). Events of other kinds, and members this harness does not
// write, are passed over.
std::variant<std::set<std::string>, report_read_failure> from_event_stream(std::string_view text,
                                                                           const std::string& file) {
    std::set<std::string> failed;
    std::size_t line_start = 0;
    // A last line without a newline ends at `text.size()`; stepping one past that stops the loop.
    while (line_start < text.size()) {
        auto line_end = text.find('\n', line_start);
        if (line_end == std::string_view::npos) line_end = text.size();
        const std::string_view line = text.substr(line_start, line_end - line_start);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
            // With exceptions turned off, a line that does not parse yields a discarded value,
            // which is tested next.
            const auto event = nlohmann::json::parse(line, nullptr, false);
            // One bad line refuses the whole report, since a partial set would silently leave
            // failed cases out of the rerun. The position given is the start of that line, so its
            // column is 1.
            if (event.is_discarded() || !event.is_object())
                return failure_at(file, text, line_start, "not a JSON event");
            const auto type = event.find("type");
            const auto kind = event.find("event");
            const auto name = event.find("name");
            // Each iterator is compared with `end()` before it is read. A member that is not a
            // string simply compares unequal, and the event is passed over.
            if (type != event.end() && *type == "test" && kind != event.end() && *kind == "failed") {
                if (name == event.end() || !name->is_string())
                    return failure_at(file, text, line_start, "a failed test without a name");
                // Nothing takes a name out again, so a case that failed in one round stays in the
                // set whatever later events say of it.
                failed.insert(name->get<std::string>());
            }
        }
        line_start = line_end + 1;
    }
    return failed;
}

// A test case with a failure or error element failed; flaky attempts and
// reruns are elements of other names and say nothing of the final result.
std::variant<std::set<std::string>, report_read_failure> from_junit_document(std::string_view text,
                                                                             const std::string& file) {
    std::set<std::string> failed;
    // Holds a value only between the start and end of a `testcase`, so failure or error elements
    // elsewhere in the document are ignored.
    std::optional<std::string> open_case;
    bool case_failed = false;
    bool missing_name = false;
    xml_visitor visit;
    visit.element_start = [&](const xml_element& element) {
        if (element.name == "testcase") {
            const auto name = element.attributes.find("name");
            // A missing name is only noted here and the reading goes on with an empty name. The
            // check after the read then refuses the whole document, so that placeholder never
            // reaches the caller.
            missing_name = missing_name || name == element.attributes.end();
            open_case = name == element.attributes.end() ? std::string() : name->second;
            case_failed = false;
        } else if (open_case && (element.name == "failure" || element.name == "error")) {
            case_failed = true;
        }
    };
    visit.element_end = [&](std::string_view name) {
        if (name != "testcase") return;
        // The name is recorded when the element closes, once however many failure and error
        // children it held.
        if (case_failed && open_case) failed.insert(*open_case);
        open_case.reset();
    };
    try {
        read_xml(text, visit);
    } catch (const xml_error& error) {
        return failure_at(file, text, error.offset, error.what);
    }
    // Tested after the whole read, so malformed XML is reported first, with its position.
    if (missing_name) return report_read_failure{"cannot read the failed tests of " + file + ": a test case without a name"};
    return failed;
}

}  // namespace

std::variant<std::set<std::string>, report_read_failure> failed_cases_in(std::string_view text,
                                                                         const std::string& file) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return failure_at(file, text, text.size(), "empty");
    // Leading blanks and newlines are skipped only for this choice: the readers get the whole
    // text, so that positions in messages match the file.
    if (text[first] == '<') return from_junit_document(text, file);
    if (text[first] == '{') return from_event_stream(text, file);
    return failure_at(file, text, first, "neither a JSON event stream nor a JUnit document");
}

std::variant<std::set<std::string>, report_read_failure> read_failed_cases(const std::filesystem::path& file) {
    std::optional<std::string> text;
    // The reason used when the read gives no text without throwing; a thrown system error replaces
    // it with its own message. In both cases `text` stays empty and the one check below reports
    // it.
    std::string reason = "no regular file there to read";
    try {
        text = platform::read_regular_file(file, std::numeric_limits<std::uintmax_t>::max());
    } catch (const std::system_error& error) {
        reason = error.code().message();
    }
    if (!text) return report_read_failure{"cannot read the failed tests of " + platform::lossy_path_text(file) + ": " + reason};
    return failed_cases_in(*text, platform::lossy_path_text(file));
}

}  // namespace harness
