// The JUnit document, built at the run's end from the finished results. It
// is written by hand as one line in a fixed element and attribute order,
// with CDATA sections split the fixed way, which no XML library here does.

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "number_text.hpp"
#include "platform/text.hpp"
#include "reporters.hpp"

namespace harness {

namespace {

// One left-to-right pass: text that a replacement brings together is not
// searched again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string result;
    std::size_t done = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, done)) {
        result.append(text, done, at - done).append(to);
        done = at + from.size();
    }
    text = result.append(text, done);
}

// XML 1.0 has no way to write the control characters other than tab, line
// feed and carriage return, not even as references; a case that prints, say,
// a terminal escape would otherwise make the whole document unreadable. They
// are shown as U+FFFD, as invalid UTF-8 already is.
std::string xml_text(std::string_view bytes) {
    const std::string text = platform::lossy_utf8(bytes);
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        const auto unit = static_cast<unsigned char>(c);
        if (unit < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            result += "\xEF\xBF\xBD";
        } else {
            result += c;
        }
    }
    return result;
}

// A CDATA section cannot hold "]]>", and the document must stay on one
// line: each is split out of the section, a line feed as a character
// reference between two sections. "<?" is split too, so that no consumer
// mistakes it for a processing instruction.
std::string cdata(std::string_view bytes) {
    std::string text = xml_text(bytes);
    replace_all(text, "]]>", "]]]]><![CDATA[>");
    replace_all(text, "<?", "<]]><![CDATA[?");
    replace_all(text, "\n", "]]>&#xA;<![CDATA[");
    replace_all(text, "<![CDATA[]]>", "");
    return "<![CDATA[" + text + "]]>";
}

std::string attribute(std::string_view text) {
    std::string result;
    for (const char c : xml_text(text)) {
        switch (c) {
            case '&':
                result += "&amp;";
                break;
            case '<':
                result += "&lt;";
                break;
            case '"':
                result += "&quot;";
                break;
            default:
                result += c;
        }
    }
    return result;
}

std::string_view class_name(case_kind kind) {
    switch (kind) {
        case case_kind::unit:
            return "unit";
        case case_kind::integration:
            return "integration";
        case case_kind::doc_example:
            return "doc_example";
        case case_kind::other:
            break;
    }
    return "other";
}

std::string system_out(std::string_view output) {
    return "<system-out>" + cdata(output) + "</system-out>";
}

// An attribute whose line ends survive: a parser turns a raw line feed in
// an attribute into a space, a character reference it keeps.
std::string multiline_attribute(std::string_view text) {
    std::string result;
    for (const char c : attribute(text)) {
        switch (c) {
            case '\n':
                result += "&#xA;";
                break;
            case '\r':
                result += "&#xD;";
                break;
            case '\t':
                result += "&#x9;";
                break;
            default:
                result += c;
        }
    }
    return result;
}

// Where the case is defined, for the file's readers that link a result to
// its source.
std::string position_attributes(const case_descriptor& descriptor) {
    return " file=\"" + attribute(descriptor.source_file) + "\" line=\"" + std::to_string(descriptor.start_line) + '"';
}

// The failure element's message: what the run said, or in the file the
// case's first failed check (the console format keeps the bare element).
std::string failure_message(const case_outcome& outcome, const std::optional<junit_file_details>& details) {
    if (!details || !outcome.first_failure) return {};
    return " message=\"" + multiline_attribute(outcome.first_failure->message) + '"';
}

// The failed attempts before the final one, as the elements test report
// tools read attempts from: flakyFailure when the case passed in the end,
// rerunFailure after its failure when it never did.
std::string attempt_elements(const case_outcome& outcome) {
    const std::string_view element = outcome.kind == outcome_kind::passed ? "flakyFailure" : "rerunFailure";
    std::string elements;
    for (const failed_attempt& attempt : outcome.failed_attempts) {
        elements += '<' + std::string(element) + " message=\"" + attribute(attempt.message) + "\" type=\"" +
                    (attempt.kind == outcome_kind::failed_for_time ? "timeout" : "assert") + '"';
        if (attempt.captured_output.empty())
            elements += "/>";
        else
            elements += '>' + system_out(attempt.captured_output) + "</" + std::string(element) + '>';
    }
    return elements;
}

std::string test_case(const case_outcome& outcome, bool show_output, junit_ignored ignored,
                      const std::optional<junit_file_details>& details) {
    const case_descriptor& descriptor = *outcome.descriptor;
    // The file's readers group results by classname: a case's group when
    // it has one. The console document keeps the kind.
    const std::string classname = details && !descriptor.group.empty() ? attribute(descriptor.group)
                                                                        : std::string(class_name(descriptor.kind));
    std::string element = "<testcase classname=\"" + classname + "\" name=\"" +
                          attribute(descriptor.name) + '"' + (details ? position_attributes(descriptor) : "") +
                          " time=\"" + shortest_decimal(outcome.exec_time ? outcome.exec_time->count() : 0.0) + '"';
    const std::string_view output = outcome.captured_output;
    switch (outcome.kind) {
        case outcome_kind::ignored:
            if (ignored == junit_ignored::omitted) return {};
            if (const auto& reason = descriptor.ignore_reason; reason.data()) {
                return element + "><skipped message=\"" + attribute(reason) + "\"/></testcase>";
            }
            return element + "><skipped/></testcase>";
        case outcome_kind::passed:
            if (outcome.flaky())
                return element + '>' + attempt_elements(outcome) +
                       (show_output && !output.empty() ? system_out(output) : std::string()) + "</testcase>";
            if (show_output && !output.empty()) return element + '>' + system_out(output) + "</testcase>";
            return element + "/>";
        case outcome_kind::failed_for_time:
            if (outcome.message.empty())
                return element + "><failure type=\"timeout\"/>" + attempt_elements(outcome) + "</testcase>";
            // Past the hard time limit: the message says by how much.
            element += "><failure message=\"" + attribute(outcome.message) + "\" type=\"timeout\"/>";
            break;
        case outcome_kind::cut_short:
            // Not the case's failure: it never finished.
            element += "><error message=\"" + attribute(outcome.message) + "\" type=\"cut short\"/>";
            break;
        case outcome_kind::failed:
            element += "><failure" + failure_message(outcome, details) + " type=\"assert\"/>";
            break;
        case outcome_kind::failed_with_message:
            element += "><failure message=\"" + attribute(outcome.message) + "\" type=\"assert\"/>";
            break;
    }
    element += attempt_elements(outcome);
    if (!output.empty()) element += system_out(output);
    return element + "</testcase>";
}

// "2026-01-31T23:59:58Z": the UTC time, to the second.
std::string utc_timestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto day = floor<days>(when);
    const year_month_day date(day);
    const hh_mm_ss time(floor<seconds>(when - day));
    auto two = [](long value) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%02ld", value);
        return std::string(digits);
    };
    return std::to_string(static_cast<int>(date.year())) + '-' + two(static_cast<unsigned>(date.month())) + '-' +
           two(static_cast<unsigned>(date.day())) + 'T' + two(time.hours().count()) + ':' +
           two(time.minutes().count()) + ':' + two(static_cast<long>(time.seconds().count())) + 'Z';
}

// When and where the suite ran, for the file's readers.
std::string run_attributes(const std::string& timestamp, const junit_file_details& details) {
    return " timestamp=\"" + attribute(timestamp) + "\" hostname=\"" + attribute(details.hostname) + '"';
}

class junit_reporter final : public reporter {
public:
    junit_reporter(console_output& out, const run_config& config, junit_ignored ignored,
                   std::optional<junit_file_details> details)
        : out_(out), show_output_(config.show_output), ignored_(ignored), details_(std::move(details)) {}

    void run_start(const run_start_info&) override {
        if (details_) timestamp_ = utc_timestamp(std::chrono::system_clock::now());
        out_.write(R"(<?xml version="1.0" encoding="UTF-8"?>)");
        out_.flush();
    }
    void case_start(const case_descriptor&) override {}
    void case_timeout(const case_descriptor&) override {}
    void case_result(const case_outcome&) override {}

    void run_finish(const run_tally& tally) override { write_document(tally); }

    // A document with the cases that finished, so that what was written
    // stays a document a consumer can read.
    void run_interrupted(const run_tally& so_far) override { write_document(so_far); }

    // Listings never use this format (they fall back to the pretty one).
    void discovery_start() override {}
    void discovered(const listed_case&) override {}
    void discovery_finish(std::size_t, std::size_t) override {}

private:
    void write_document(const run_tally& tally) {
        const result_counts counts = count_results(tally);
        std::string document = "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"" +
                               std::to_string(counts.cut_short) + "\" failures=\"" +
                               std::to_string(counts.failed - counts.cut_short) + "\" tests=\"" +
                               std::to_string(tally.total) + "\" skipped=\"" + std::to_string(counts.ignored) + '"' +
                               (details_ ? run_attributes(timestamp_, *details_) : "") + " >";
        for (const case_outcome& outcome : tally.results)
            document += test_case(outcome, show_output_, ignored_, details_);
        document += "<system-out/><system-err/></testsuite></testsuites>\n";
        out_.write(document);
        out_.flush();
    }

    console_output& out_;
    bool show_output_;
    junit_ignored ignored_;
    std::optional<junit_file_details> details_;
    std::string timestamp_;
};

}  // namespace

std::unique_ptr<reporter> make_junit_reporter(console_output& out, const run_config& config, junit_ignored ignored,
                                              std::optional<junit_file_details> details) {
    return std::make_unique<junit_reporter>(out, config, ignored, std::move(details));
}

}  // namespace harness
