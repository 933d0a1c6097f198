#pragma once
// Pieces shared by the report tests: an output that records colored words
// visibly, descriptors, and outcomes.

#include <optional>
#include <string>
#include <string_view>

#include "report/console_output.hpp"
#include "report/reporter.hpp"

namespace report_test {

// Writes a colored word as "<red>word</red>" so tests see which words are
// colored and how.
class recording_output final : public harness::console_output {
public:
    void write(std::string_view t) override { text += t; }
    void write_colored(std::string_view word, harness::palette_color color) override {
        const std::string name = color_name(color);
        text += "<" + name + ">" + std::string(word) + "</" + name + ">";
    }
    void flush() override { ++flushes; }

    std::string text;
    int flushes = 0;

private:
    static std::string color_name(harness::palette_color color) {
        switch (color) {
            case harness::palette_color::red:
                return "red";
            case harness::palette_color::green:
                return "green";
            case harness::palette_color::yellow:
                return "yellow";
            case harness::palette_color::cyan:
                return "cyan";
        }
        return "?";
    }
};

inline harness::case_descriptor descriptor(std::string_view name,
                                           std::optional<std::string_view> ignore_reason = std::nullopt) {
    harness::case_descriptor d;
    d.name = name;
    d.ignored = ignore_reason.has_value();
    if (ignore_reason) d.ignore_reason = *ignore_reason;
    d.source_file = "tests/demo.cpp";
    d.start_line = d.end_line = 12;
    d.start_col = 14;
    d.end_col = 14 + static_cast<unsigned>(name.size());
    return d;
}

inline harness::case_outcome outcome(const harness::case_descriptor& d, harness::outcome_kind kind,
                                     std::string output = {}, std::optional<double> seconds = std::nullopt) {
    harness::case_outcome o;
    o.descriptor = &d;
    o.kind = kind;
    o.captured_output = std::move(output);
    if (kind == harness::outcome_kind::failed_with_message) o.message = "panicked after reporting success";
    if (seconds) o.exec_time = harness::seconds(*seconds);
    return o;
}

// The tally a runner would have kept for these results. `selected` is the
// number of cases the run selected: more than the results when the run
// ended early (fail fast).
template <class Outcomes>
harness::run_tally tally_of(const Outcomes& outcomes, std::size_t filtered_out = 0,
                            std::optional<std::size_t> selected = std::nullopt) {
    harness::run_tally t;
    t.total = selected.value_or(std::size(outcomes));
    t.filtered_out = filtered_out;
    t.suite_time = harness::seconds(0.25);
    for (const harness::case_outcome& o : outcomes) harness::record_result(t, o);
    return t;
}

// Drives a reporter through a whole run of these results, one thread.
template <class Outcomes>
void replay(harness::reporter& r, const Outcomes& outcomes, std::size_t filtered_out = 0,
            std::optional<std::size_t> selected = std::nullopt) {
    const harness::run_tally whole = tally_of(outcomes, filtered_out, selected);
    r.filtered_out(filtered_out);
    r.run_start({whole.total, std::nullopt});
    for (const harness::case_outcome& o : whole.results) {
        r.case_start(*o.descriptor);
        r.case_result(o);
    }
    r.run_finish(whole);
}

}  // namespace report_test
