// The JSON event stream: one object per line, written by hand because the
// member order and the spacing ("{ ", ": ", ", ", " }") are fixed, and
// nlohmann::json neither keeps insertion order in its default type nor
// spaces a one-line dump this way.

#include <string>
#include <string_view>

#include "report/json_text.hpp"
#include "report/number_text.hpp"
#include "reporters/reporters.hpp"
#include "report/source_path.hpp"

namespace harness {

namespace {

// The failing kinds all leave the switch and share one word; case_result tells a time limit or a
// cut-short run apart with a separate "reason" member.
std::string_view result_word(outcome_kind kind) {
    switch (kind) {
        case outcome_kind::passed:
            return "ok";
        case outcome_kind::ignored:
            return "ignored";
        case outcome_kind::failed:
        case outcome_kind::failed_with_message:
        case outcome_kind::failed_for_time:
        case outcome_kind::cut_short:
            break;
    }
    return "failed";
}

// The members retries and repeats add to a result; none otherwise.
std::string attempts_and_round(const case_outcome& outcome) {
    // Each piece starts with its own comma, so the result can be appended to any object that
    // already has a member, and an empty string leaves that object as it was.
    std::string members;
    // failed_attempts leaves out the final attempt, hence the 1 added: two failures and then a
    // pass give "attempts": 3.
    if (!outcome.failed_attempts.empty())
        members += R"(, "attempts": )" + std::to_string(outcome.failed_attempts.size() + 1);
    if (outcome.flaky()) members += R"(, "flaky": true)";
    if (outcome.not_retried) members += R"(, "retried": false)";
    if (outcome.round) members += R"(, "round": )" + std::to_string(*outcome.round);
    // The seed is written only beside a round number, even if round_seed is set without one.
    if (outcome.round && outcome.round_seed) members += R"(, "shuffle_seed": )" + std::to_string(*outcome.round_seed);
    if (!outcome.reproduction.empty()) members += R"(, "reproduce": )" + json_text(outcome.reproduction);
    return members;
}

// Each event method builds an object that is still open and hands it to write_line, which closes
// it. The output is held by reference and must outlive the reporter.
class json_reporter final : public reporter {
public:
    json_reporter(console_output& out, const run_config& config) : out_(out), show_output_(config.show_output) {}

    void run_start(const run_start_info& info) override {
        std::string line = R"({ "type": "suite", "event": "started", "test_count": )" + std::to_string(info.total);
        if (info.shuffle_seed) line += R"(, "shuffle_seed": )" + std::to_string(*info.shuffle_seed);
        write_line(line);
    }

    void case_start(const case_descriptor& descriptor) override {
        write_line(R"({ "type": "test", "event": "started", "name": )" + json_text(descriptor.name));
    }

    // The "timeout" event is only a notice that the case is slow. A case that fails for time is
    // reported by case_result, with a "reason" member.
    void case_running_long(const case_descriptor& descriptor) override {
        write_line(R"({ "type": "test", "event": "timeout", "name": )" + json_text(descriptor.name));
    }

    // Writes one line per earlier failed attempt, numbered from 1, and then the line of the final
    // result. A case that failed once and then passed gives an "attempt_failed" line with
    // "attempt": 1, followed by an "ok" line.
    void case_result(const case_outcome& outcome) override {
        const case_descriptor& descriptor = *outcome.descriptor;
        for (std::size_t i = 0; i < outcome.failed_attempts.size(); ++i) {
            const failed_attempt& attempt = outcome.failed_attempts[i];
            std::string event = R"({ "type": "test", "name": )" + json_text(descriptor.name) +
                                R"(, "event": "attempt_failed", "attempt": )" + std::to_string(i + 1) +
                                R"(, "message": )" + json_text(attempt.message);
            // Output of a failed attempt is written whatever show_output says, since that setting
            // only holds back the output of passed cases.
            if (!attempt.captured_output.empty()) event += R"(, "stdout": )" + json_text(attempt.captured_output);
            write_line(event);
        }
        std::string line = R"({ "type": "test", "name": )" + json_text(descriptor.name) + R"(, "event": ")" +
                           std::string(result_word(outcome.kind)) + '"';
        // The member is left out when no time was measured, so a reader can tell that from a time
        // of zero.
        if (outcome.exec_time) line += R"(, "exec_time": )" + shortest_decimal(outcome.exec_time->count());
        const bool passed = outcome.kind == outcome_kind::passed;
        if (!outcome.captured_output.empty() && (!passed || show_output_))
            line += R"(, "stdout": )" + json_text(outcome.captured_output);
        // A case past its hard time limit has a message; one judged by
        // --ensure-time has none.
        const bool has_message = outcome.kind == outcome_kind::failed_with_message ||
                                 outcome.kind == outcome_kind::cut_short ||
                                 (outcome.kind == outcome_kind::failed_for_time && !outcome.message.empty());
        // Ignored cases never satisfy has_message, so this member and the ignore reason below
        // cannot both put a "message" in one object.
        if (has_message) line += R"(, "message": )" + json_text(outcome.message);
        if (outcome.kind == outcome_kind::failed_for_time) line += R"(, "reason": "time limit exceeded")";
        if (outcome.kind == outcome_kind::cut_short) line += R"(, "reason": "cut short")";
        // The test is for a null pointer, not for emptiness: a reason given as an empty string
        // still writes a message, while a case with no reason writes none.
        if (outcome.kind == outcome_kind::ignored && descriptor.ignore_reason.data())
            line += R"(, "message": )" + json_text(descriptor.ignore_reason);
        write_line(line + attempts_and_round(outcome));
    }

    // The suite counts as "ok" only when no case failed; ignored and filtered-out cases do not
    // change that. "rounds" appears only when the tally has a round count above zero.
    void run_finish(const run_tally& tally) override {
        const result_counts counts = count_results(tally);
        write_line(R"({ "type": "suite", "event": ")" + std::string(counts.failed == 0 ? "ok" : "failed") +
                   R"(", "passed": )" + std::to_string(counts.passed) + R"(, "failed": )" +
                   std::to_string(counts.failed) + R"(, "ignored": )" + std::to_string(counts.ignored) +
                   R"(, "measured": )" + std::to_string(counts.measured) + R"(, "filtered_out": )" +
                   std::to_string(tally.filtered_out) +
                   (tally.rounds > 0 ? R"(, "rounds": )" + std::to_string(tally.rounds) : std::string()) +
                   R"(, "exec_time": )" +
                   shortest_decimal(tally.suite_time.count()));
    }

    void discovery_start() override { write_line(R"({ "type": "suite", "event": "discovery")"); }

    // Benchmarks are counted here because discovery_finish receives only the overall number.
    // Unlike a result line, this one has an "ignore_message" member whether or not the case is
    // ignored.
    void discovered(const listed_case& listed) override {
        const case_descriptor& d = *listed.descriptor;
        if (d.bench != nullptr) ++benchmarks_;
        write_line(R"({ "type": "test", "event": "discovered", "name": )" + json_text(d.name) + R"(, "ignore": )" +
                   (listed.ignored ? "true" : "false") + R"(, "ignore_message": )" +
                   json_text(d.ignore_reason) + R"(, "source_path": )" +
                   json_text(display_source_path(d.source_file)) + R"(, "start_line": )" +
                   std::to_string(d.start_line) + R"(, "start_col": )" + std::to_string(d.start_col) +
                   R"(, "end_line": )" + std::to_string(d.end_line) + R"(, "end_col": )" + std::to_string(d.end_col));
    }

    // Tests are what remains after the benchmarks: 5 listed with 2 benchmarks gives "tests": 3.
    // The subtraction is unsigned, so listed must include every case passed to discovered, or it
    // would wrap around.
    void discovery_finish(std::size_t listed, std::size_t still_ignored) override {
        write_line(R"({ "type": "suite", "event": "completed", "tests": )" + std::to_string(listed - benchmarks_) +
                   R"(, "benchmarks": )" + std::to_string(benchmarks_) + R"(, "total": )" + std::to_string(listed) +
                   R"(, "ignored": )" + std::to_string(still_ignored));
    }

private:
    // Every object closes the same way; the caller builds up to its last member.
    void write_line(const std::string& object_without_end) {
        // Callers must not close the object themselves. The flush after each line lets a reader
        // follow the events while the run is still going.
        out_.write(object_without_end + " }\n");
        out_.flush();
    }

    console_output& out_;
    bool show_output_;
    // Never reset, so one reporter serves one listing.
    std::size_t benchmarks_ = 0;  // listed so far
};

}  // namespace

std::unique_ptr<reporter> make_json_reporter(console_output& out, const run_config& config) {
    return std::make_unique<json_reporter>(out, config);
}

}  // namespace harness
