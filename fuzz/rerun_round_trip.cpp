// Every report the harness writes of a run (the JSON event stream, the
// JUnit document of the console and the one of the XML output file), made
// by its own reporters from fuzzed cases, is read back by the rerun reader
// and gives exactly the names of the cases that failed: a rerun runs what
// failed, and nothing else.
//
// Each NUL-separated field of the input is one result: its first byte the
// outcome, its second the retries, output and round, the rest the name,
// the message and the captured output, separated by 0x1F. Names are text
// (a suite's names are source text: valid UTF-8 without the characters
// XML forbids); messages and output are any bytes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "report/console_output.hpp"
#include "platform/text.hpp"
#include "reporters/reporters.hpp"
#include "ci/rerun_source.hpp"
#include "support/fuzz_input.hpp"
#include "support/property.hpp"

namespace {

class string_output final : public harness::console_output {
public:
    void write(std::string_view text) override { text_ += text; }
    void write_colored(std::string_view word, harness::palette_color) override { text_ += word; }
    void flush() override {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The text a name can hold: what XML allows, since a JUnit document can
// hold nothing else.
std::string case_name(std::string_view bytes) {
    std::string name;
    for (const char c : platform::lossy_utf8(bytes))
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') name += c;
    for (const std::string_view non_character : {"\xEF\xBF\xBE", "\xEF\xBF\xBF"})
        for (auto at = name.find(non_character); at != std::string::npos; at = name.find(non_character, at))
            name.erase(at, non_character.size());
    return name;
}

// The field's parts at each 0x1F, three at most (the last takes the rest).
std::vector<std::string_view> parts_of(std::string_view field) {
    std::vector<std::string_view> parts;
    while (parts.size() < 2) {
        const auto end = field.find('\x1F');
        if (end == std::string_view::npos) break;
        parts.push_back(field.substr(0, end));
        field.remove_prefix(end + 1);
    }
    parts.push_back(field);
    parts.resize(3);
    return parts;
}

struct fuzzed_run {
    std::deque<std::string> texts;  // what the descriptors point into, never moved
    std::deque<harness::case_descriptor> cases;
    harness::run_tally tally;
    std::set<std::string> failed;
};

void add_result(fuzzed_run& run, std::string_view field) {
    constexpr harness::outcome_kind kinds[] = {
        harness::outcome_kind::passed,          harness::outcome_kind::failed,
        harness::outcome_kind::failed_with_message, harness::outcome_kind::failed_for_time,
        harness::outcome_kind::ignored,         harness::outcome_kind::cut_short};
    const auto byte = [&](std::size_t at) { return at < field.size() ? static_cast<unsigned char>(field[at]) : 0u; };
    const harness::outcome_kind kind = kinds[byte(0) % std::size(kinds)];
    const unsigned flags = byte(1);
    const auto parts = parts_of(field.size() > 2 ? field.substr(2) : std::string_view());

    harness::case_descriptor& descriptor = run.cases.emplace_back();
    descriptor.name = run.texts.emplace_back(case_name(parts[0]));
    descriptor.source_file = "fuzz/rerun_round_trip.cpp";
    descriptor.start_line = static_cast<unsigned>(run.cases.size());
    if (kind == harness::outcome_kind::ignored && (flags & 8) != 0) descriptor.ignore_reason = run.texts.emplace_back(parts[1]);

    harness::case_outcome outcome;
    outcome.descriptor = &descriptor;
    outcome.kind = kind;
    if (kind == harness::outcome_kind::failed_with_message || kind == harness::outcome_kind::cut_short ||
        (kind == harness::outcome_kind::failed_for_time && (flags & 16) != 0))
        outcome.message = parts[1];
    if ((flags & 4) != 0) outcome.captured_output = parts[2];
    if (kind != harness::outcome_kind::ignored) {
        for (unsigned attempt = 0; attempt < flags % 3; ++attempt)
            outcome.failed_attempts.push_back(
                {harness::outcome_kind::failed, parts[1].empty() ? "m" : std::string(parts[1]), std::string(parts[2])});
    }
    if ((flags & 32) != 0) outcome.round = 1 + flags % 5;
    if ((flags & 64) != 0) outcome.exec_time = harness::seconds(flags / 7.0);
    if (harness::is_failure(kind)) run.failed.insert(std::string(descriptor.name));
    run.tally.results.push_back(std::move(outcome));
}

// The report `make` writes of the run, as the runner drives a reporter.
template <class Make>
std::string report_of(const fuzzed_run& run, Make make) {
    string_output out;
    const std::unique_ptr<harness::reporter> reporter = make(out);
    reporter->run_start({run.tally.total, std::nullopt});
    for (const harness::case_outcome& outcome : run.tally.results) {
        reporter->case_start(*outcome.descriptor);
        reporter->case_result(outcome);
    }
    reporter->run_finish(run.tally);
    return out.text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzed_run run;
    for (const std::string& field : fuzz::split_fields(data, size)) add_result(run, field);
    run.tally.total = run.tally.results.size();
    harness::run_config config;
    config.show_output = size > 0 && (data[0] & 0x80) != 0;

    const std::string reports[] = {
        report_of(run, [&](harness::console_output& out) { return harness::make_json_reporter(out, config); }),
        report_of(run, [&](harness::console_output& out) { return harness::make_junit_reporter(out, config); }),
        report_of(run,
                  [&](harness::console_output& out) {
                      return harness::make_junit_reporter(out, config, harness::junit_ignored::skipped_element,
                                                          harness::junit_file_details{"fuzz-host"});
                  }),
    };
    for (const std::string& report : reports) {
        const auto read = harness::failed_cases_in(report, "fuzz");
        const auto* names = std::get_if<std::set<std::string>>(&read);
        fuzz::require_property(names != nullptr && *names == run.failed,
                               "a report the harness wrote did not give back the cases that failed", [&] {
                                   return (names ? std::string("other names") : std::get<1>(read).message) +
                                          "\n  report: " + report;
                               });
    }
    return 0;
}
