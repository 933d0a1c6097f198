// The JUnit document, built from the results as they come and written at
// the run's end. It is written by hand as one line in a fixed element and
// attribute order, with CDATA sections split the fixed way, which no XML
// library here does.
// Both documents, the console's and the file's (junit_file.cpp), are
// written and escaped here alone.

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "report/number_text.hpp"
#include "platform/text.hpp"
#include "reporters/reporters.hpp"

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
// feed and carriage return, nor U+FFFE and U+FFFF, not even as references;
// a case that prints, say, a terminal escape would otherwise make the whole
// document unreadable. They are shown as U+FFFD, as invalid UTF-8 (an
// encoded surrogate among it) already is.
std::string xml_characters(std::string_view bytes) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    const std::string text = platform::lossy_utf8(bytes);
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto unit = static_cast<unsigned char>(text[at]);
        const std::string_view rest = std::string_view(text).substr(at);
        if (unit < 0x20 && unit != '\t' && unit != '\n' && unit != '\r') {
            result += replacement;
        } else if (rest.starts_with("\xEF\xBF\xBE") || rest.starts_with("\xEF\xBF\xBF")) {
            result += replacement;
            at += 2;
        } else {
            result += text[at];
        }
    }
    return result;
}

// How a document writes the line ends and tabs of its text. The console
// document's bytes are fixed: they stand raw in attributes, and only the
// line feed leaves a CDATA section. A parser reads a raw carriage return
// anywhere as a line feed, and any raw line end or tab in an attribute as a
// blank; the file, whose readers want each message and each output as it
// was, writes all of them as character references.
enum class line_ends { fixed, as_references };

// A CDATA section cannot hold "]]>", and the document must stay on one
// line: each is split out of the section, a line feed (and in the file a
// carriage return, which a section cannot keep) as a character reference
// between two sections. "<?" is split too, so that no consumer mistakes it
// for a processing instruction.
std::string cdata(std::string_view bytes, line_ends form) {
    std::string text = xml_characters(bytes);
    replace_all(text, "]]>", "]]]]><![CDATA[>");
    replace_all(text, "<?", "<]]><![CDATA[?");
    replace_all(text, "\n", "]]>&#xA;<![CDATA[");
    if (form == line_ends::as_references) replace_all(text, "\r", "]]>&#xD;<![CDATA[");
    replace_all(text, "<![CDATA[]]>", "");
    return "<![CDATA[" + text + "]]>";
}

std::string attribute(std::string_view text, line_ends form) {
    std::string result;
    for (const char c : xml_characters(text)) {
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
            case '\n':
                result += form == line_ends::as_references ? "&#xA;" : "\n";
                break;
            case '\r':
                result += form == line_ends::as_references ? "&#xD;" : "\r";
                break;
            case '\t':
                result += form == line_ends::as_references ? "&#x9;" : "\t";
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

std::string system_out(std::string_view output, line_ends form) {
    return "<system-out>" + cdata(output, form) + "</system-out>";
}

// Where the case is defined, for the file's readers that link a result to
// its source.
std::string position_attributes(const case_descriptor& descriptor) {
    return " file=\"" + attribute(descriptor.source_file, line_ends::as_references) + "\" line=\"" +
           std::to_string(descriptor.start_line) + '"';
}

// The failure element's message: what the run said, or in the file the
// case's first failed check (the console format keeps the bare element).
std::string failure_message(const case_outcome& outcome, const std::optional<junit_file_details>& details) {
    if (!details || !outcome.first_failure) return {};
    return " message=\"" + attribute(outcome.first_failure->message, line_ends::as_references) + '"';
}

// The failed attempts before the final one, as the elements test report
// tools read attempts from: flakyFailure when the case passed in the end,
// rerunFailure after its failure when it never did.
std::string attempt_elements(const case_outcome& outcome, line_ends form) {
    const std::string_view element = outcome.kind == outcome_kind::passed ? "flakyFailure" : "rerunFailure";
    std::string elements;
    for (const failed_attempt& attempt : outcome.failed_attempts) {
        elements += '<' + std::string(element) + " message=\"" + attribute(attempt.message, form) + "\" type=\"" +
                    (attempt.kind == outcome_kind::failed_for_time ? "timeout" : "assert") + '"';
        if (attempt.captured_output.empty())
            elements += "/>";
        else
            elements += '>' + system_out(attempt.captured_output, form) + "</" + std::string(element) + '>';
    }
    return elements;
}

std::string test_case(const case_outcome& outcome, bool show_output, junit_ignored ignored,
                      const std::optional<junit_file_details>& details) {
    const case_descriptor& descriptor = *outcome.descriptor;
    const line_ends form = details ? line_ends::as_references : line_ends::fixed;
    // The file's readers group results by classname: a case's group when
    // it has one. The console document keeps the kind.
    const std::string classname = details && !descriptor.group.empty() ? attribute(descriptor.group, form)
                                                                       : std::string(class_name(descriptor.kind));
    std::string element = "<testcase classname=\"" + classname + "\" name=\"" + attribute(descriptor.name, form) + '"' +
                          (details ? position_attributes(descriptor) : "") + " time=\"" +
                          shortest_decimal(outcome.exec_time ? outcome.exec_time->count() : 0.0) + '"';
    const std::string_view output = outcome.captured_output;
    switch (outcome.kind) {
        case outcome_kind::ignored:
            if (ignored == junit_ignored::omitted) return {};
            if (const auto& reason = descriptor.ignore_reason; reason.data()) {
                return element + "><skipped message=\"" + attribute(reason, form) + "\"/></testcase>";
            }
            return element + "><skipped/></testcase>";
        case outcome_kind::passed:
            if (outcome.flaky())
                return element + '>' + attempt_elements(outcome, form) +
                       (show_output && !output.empty() ? system_out(output, form) : std::string()) + "</testcase>";
            if (show_output && !output.empty()) return element + '>' + system_out(output, form) + "</testcase>";
            return element + "/>";
        case outcome_kind::failed_for_time:
            if (outcome.message.empty())
                return element + "><failure type=\"timeout\"/>" + attempt_elements(outcome, form) + "</testcase>";
            // Past the hard time limit: the message says by how much.
            element += "><failure message=\"" + attribute(outcome.message, form) + "\" type=\"timeout\"/>";
            break;
        case outcome_kind::cut_short:
            // Not the case's failure: it never finished.
            element += "><error message=\"" + attribute(outcome.message, form) + "\" type=\"cut short\"/>";
            break;
        case outcome_kind::failed:
            element += "><failure" + failure_message(outcome, details) + " type=\"assert\"/>";
            break;
        case outcome_kind::failed_with_message:
            element += "><failure message=\"" + attribute(outcome.message, form) + "\" type=\"assert\"/>";
            break;
    }
    element += attempt_elements(outcome, form);
    if (!output.empty()) element += system_out(output, form);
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
    return " timestamp=\"" + attribute(timestamp, line_ends::as_references) + "\" hostname=\"" +
           attribute(details.hostname, line_ends::as_references) + '"';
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
    // Each element is written as its result comes: a repeated run keeps
    // no result of a passed case, and the document has one per case and
    // round.
    void case_result(const case_outcome& outcome) override {
        test_cases_ += test_case(outcome, show_output_, ignored_, details_);
    }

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
        out_.write(document);
        out_.write(test_cases_);
        out_.write("<system-out/><system-err/></testsuite></testsuites>\n");
        out_.flush();
    }

    console_output& out_;
    bool show_output_;
    junit_ignored ignored_;
    std::optional<junit_file_details> details_;
    std::string timestamp_;
    std::string test_cases_;  // the elements of the results so far
};

}  // namespace

std::unique_ptr<reporter> make_junit_reporter(console_output& out, const run_config& config, junit_ignored ignored,
                                              std::optional<junit_file_details> details) {
    return std::make_unique<junit_reporter>(out, config, ignored, std::move(details));
}

}  // namespace harness
