// The JUnit document, built from the results as they come and written at
// the run's end. It is written by hand as one line in a fixed element and
// attribute order, with CDATA sections split the fixed way, which no XML
// library here does.
// Both documents, the console's and the file's (junit_file.cpp), are
// written here alone; their text is escaped by report/xml_text.

#include <chrono>
#include <string>
#include <string_view>

#include "report/number_text.hpp"
#include "report/utc_timestamp.hpp"
#include "report/xml_text.hpp"
#include "reporters/reporters.hpp"

namespace harness {

namespace {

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

std::string system_out(std::string_view output, xml_line_ends form) {
    return "<system-out>" + xml_cdata(output, form) + "</system-out>";
}

// Where the case is defined, for the file's readers that link a result to
// its source.
std::string position_attributes(const case_descriptor& descriptor) {
    return " file=\"" + xml_attribute(descriptor.source_file, xml_line_ends::as_references) + "\" line=\"" +
           std::to_string(descriptor.start_line) + '"';
}

// The failure element's message: what the run said, or in the file the
// case's first failed check (the console format keeps the bare element).
std::string failure_message(const case_outcome& outcome, const std::optional<junit_file_details>& details) {
    if (!details || !outcome.first_failure) return {};
    return " message=\"" + xml_attribute(outcome.first_failure->message, xml_line_ends::as_references) + '"';
}

// The failed attempts before the final one, as the elements test report
// tools read attempts from: flakyFailure when the case passed in the end,
// rerunFailure after its failure when it never did.
std::string attempt_elements(const case_outcome& outcome, xml_line_ends form) {
    const std::string_view element = outcome.kind == outcome_kind::passed ? "flakyFailure" : "rerunFailure";
    std::string elements;
    for (const failed_attempt& attempt : outcome.failed_attempts) {
        elements += '<' + std::string(element) + " message=\"" + xml_attribute(attempt.message, form) + "\" type=\"" +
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
    const xml_line_ends form = details ? xml_line_ends::as_references : xml_line_ends::fixed;
    // The file's readers group results by classname: a case's group when
    // it has one. The console document keeps the kind.
    const std::string classname = details && !descriptor.group.empty() ? xml_attribute(descriptor.group, form)
                                                                       : std::string(class_name(descriptor.kind));
    std::string element = "<testcase classname=\"" + classname + "\" name=\"" + xml_attribute(descriptor.name, form) +
                          '"' + (details ? position_attributes(descriptor) : "") + " time=\"" +
                          shortest_decimal(outcome.exec_time ? outcome.exec_time->count() : 0.0) + '"';
    const std::string_view output = outcome.captured_output;
    switch (outcome.kind) {
        case outcome_kind::ignored:
            if (ignored == junit_ignored::omitted) return {};
            if (const auto& reason = descriptor.ignore_reason; reason.data()) {
                return element + "><skipped message=\"" + xml_attribute(reason, form) + "\"/></testcase>";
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
            element += "><failure message=\"" + xml_attribute(outcome.message, form) + "\" type=\"timeout\"/>";
            break;
        case outcome_kind::cut_short:
            // Not the case's failure: it never finished.
            element += "><error message=\"" + xml_attribute(outcome.message, form) + "\" type=\"cut short\"/>";
            break;
        case outcome_kind::failed:
            element += "><failure" + failure_message(outcome, details) + " type=\"assert\"/>";
            break;
        case outcome_kind::failed_with_message:
            element += "><failure message=\"" + xml_attribute(outcome.message, form) + "\" type=\"assert\"/>";
            break;
    }
    element += attempt_elements(outcome, form);
    if (!output.empty()) element += system_out(output, form);
    return element + "</testcase>";
}

// When and where the suite ran, for the file's readers.
std::string run_attributes(const std::string& timestamp, const junit_file_details& details) {
    return " timestamp=\"" + xml_attribute(timestamp, xml_line_ends::as_references) + "\" hostname=\"" +
           xml_attribute(details.hostname, xml_line_ends::as_references) + '"';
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
    void case_running_long(const case_descriptor&) override {}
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
