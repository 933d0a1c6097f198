/*
 * Writes the human-readable parts of a console report: the start line, notices, the listing, the
 * blocks of outcomes after a run and the closing summary. Blocks are derived from the tally's kept
 * results when they are printed, so they can show only what record_result kept, while the summary
 * takes its counts from count_results. Text built from captured output or failure messages goes
 * through platform::lossy_utf8 before it is written. Each function that writes also flushes at its
 * end.
 */
#include "reporters/console_text.hpp"

#include <algorithm>
#include <vector>

#include "platform/text.hpp"
#include "report/number_text.hpp"

namespace harness {

namespace {

std::string_view heading_of(results_block block) {
    switch (block) {
        case results_block::successes:
            return "successes";
        case results_block::failures:
            break;
        case results_block::time_failures:
            return "failures (time limit exceeded)";
    }
    return "failures";
}

// A harness message ("panicked after reporting success", a crash, a hard
// time limit, a case cut short) has no place in the case's own output, so
// the block shows it as a note after it. A failure of --ensure-time has
// none.
std::string shown_output(const case_outcome& outcome) {
    std::string shown(outcome.captured_output.view());
    if (!outcome.message.empty() && outcome.kind != outcome_kind::ignored) shown += "note: " + outcome.message;
    // The lines retries and repeats add; none in an ordinary run.
    std::vector<std::string> notes;
    if (outcome.not_retried) notes.emplace_back("note: it ended the run, so it could not be retried");
    // The final attempt is not in failed_attempts, hence the + 1: two earlier failures and this
    // one read "failed all 3 attempts".
    if (!outcome.failed_attempts.empty() && !outcome.flaky())
        notes.push_back("note: failed all " + std::to_string(outcome.failed_attempts.size() + 1) + " attempts");
    if (outcome.round && !outcome.flaky()) {
        std::string round = "note: failed in round " + std::to_string(*outcome.round);
        if (outcome.round_seed) round += " (shuffle seed: " + std::to_string(*outcome.round_seed) + ")";
        notes.push_back(round);
    }
    if (!outcome.reproduction.empty()) notes.push_back("note: reproduce with: " + outcome.reproduction);
    for (const std::string& note : notes) {
        // Starts each of these notes on a line of its own, whether or not the text before it ended
        // with a line feed; when nothing comes before, no blank line is added.
        if (!shown.empty() && shown.back() != '\n') shown += '\n';
        shown += note;
    }
    return shown;
}

}  // namespace

void write_run_start(console_output& out, const run_start_info& info) {
    std::string line = "\nrunning " + std::to_string(info.total) + (info.total == 1 ? " test" : " tests");
    if (info.shuffle_seed) line += " (shuffle seed: " + std::to_string(*info.shuffle_seed) + ")";
    out.write(line + "\n");
    out.flush();
}

void write_long_running_notice(console_output& out, const case_descriptor& descriptor) {
    out.write("test " + std::string(descriptor.name) + " has been running for over 60 seconds\n");
    out.flush();
}

void write_listed_case(console_output& out, const case_descriptor& descriptor) {
    out.write(std::string(descriptor.name) + (descriptor.bench != nullptr ? ": bench\n" : ": test\n"));
    out.flush();
}

// Sorts outcomes into blocks that do not overlap; ignored cases and measured benchmarks fall into
// none. For failed_for_time the message decides: with one the case is under failures, without one
// under time_failures.
bool lists(results_block block, const case_outcome& outcome) noexcept {
    switch (block) {
        case results_block::successes:
            // A measured benchmark counts as measured, not as a success.
            return outcome.kind == outcome_kind::passed && !outcome.bench;
        case results_block::failures:
            // A case past its hard time limit was stopped, not judged by
            // --ensure-time: it is listed with its message here.
            return outcome.kind == outcome_kind::failed || outcome.kind == outcome_kind::failed_with_message ||
                   outcome.kind == outcome_kind::cut_short ||
                   (outcome.kind == outcome_kind::failed_for_time && !outcome.message.empty());
        case results_block::time_failures:
            return outcome.kind == outcome_kind::failed_for_time && outcome.message.empty();
    }
    return false;
}

// Goes through the results once, printing the text of each listed case in result order and
// collecting its name, then prints the names sorted. The headings are written even when nothing
// matches, so a caller that wants no empty block must check first.
void write_results_block(console_output& out, results_block block, const run_tally& tally) {
    const std::string_view heading = heading_of(block);
    out.write("\n");
    out.write(heading);
    out.write(":\n");
    bool any_output = false;
    std::vector<std::string_view> names;
    for (const case_outcome& outcome : tally.results) {
        if (!lists(block, outcome)) continue;
        names.push_back(outcome.descriptor->name);
        const std::string output = shown_output(outcome);
        if (output.empty()) continue;
        // The blank line after the heading comes once, before the first case that has something to
        // show. A case with nothing to show appears only among the names below.
        if (!any_output) out.write("\n");
        any_output = true;
        out.write("---- ");
        out.write(outcome.descriptor->name);
        out.write(" stdout ----\n");
        out.write(platform::lossy_utf8(output));
        out.write("\n");
    }
    out.write("\n");
    out.write(heading);
    out.write(":\n");
    // Duplicates stay: a case with kept results from three rounds is named three times.
    std::sort(names.begin(), names.end());
    for (const auto name : names) {
        out.write("    ");
        out.write(name);
        out.write("\n");
    }
    out.flush();
}

// Text to put after a case's result, empty without retries or repeats. Two failed attempts and
// then a pass in round 2 give " (flaky: passed on attempt 3) (round 2)"; had the third failed too,
// the first part would be " (3 attempts)".
std::string attempts_and_round(const case_outcome& outcome) {
    std::string text;
    if (outcome.flaky())
        text += " (flaky: passed on attempt " + std::to_string(outcome.failed_attempts.size() + 1) + ")";
    else if (!outcome.failed_attempts.empty())
        text += " (" + std::to_string(outcome.failed_attempts.size() + 1) + " attempts)";
    if (outcome.round) text += " (round " + std::to_string(*outcome.round) + ")";
    return text;
}

// Collects the block in a string first, so that nothing, not even the heading, is written when no
// case was flaky.
void write_flaky_block(console_output& out, const run_tally& tally) {
    std::string block;
    for (const case_outcome& outcome : tally.results) {
        if (!outcome.flaky()) continue;
        block += "    " + std::string(outcome.descriptor->name) + "\n";
        for (std::size_t i = 0; i < outcome.failed_attempts.size(); ++i)
            block += "        attempt " + std::to_string(i + 1) + ": " + outcome.failed_attempts[i].message + "\n";
        if (!outcome.reproduction.empty()) block += "        reproduce with: " + outcome.reproduction + "\n";
    }
    if (block.empty()) return;
    out.write("\nflaky:\n");
    out.write(platform::lossy_utf8(block));
    out.flush();
}

void write_summary(console_output& out, const run_tally& tally) {
    // With repeats these count cases, not results: a case that failed in one of five rounds adds
    // one to failed and nothing to passed.
    const result_counts counts = count_results(tally);
    out.write("\ntest result: ");
    // Cases cut short are included in counts.failed, so a single one is enough to make the line
    // say FAILED.
    if (counts.failed == 0)
        out.write_colored("ok", palette_color::green);
    else
        out.write_colored("FAILED", palette_color::red);
    out.write(". " + std::to_string(counts.passed) + " passed; " + std::to_string(counts.failed) + " failed; " +
              std::to_string(counts.ignored) + " ignored; " + std::to_string(counts.measured) + " measured; " +
              std::to_string(tally.filtered_out) + " filtered out");
    if (tally.rounds > 0) out.write("; " + std::to_string(tally.rounds) + (tally.rounds == 1 ? " round" : " rounds"));
    out.write("; finished in " + format_suite_time(tally.suite_time));
    out.write("\n\n");
    out.flush();
}

}  // namespace harness
