/*
 * Prints a run or a listing for a person to read, one line per case with a coloured outcome. A
 * case's line is written in two steps with one thread, the name at its start and the outcome at
 * its result, and in one step with several. At the finish come the blocks of outputs and failures,
 * then the flaky cases and the summary, worded by the shared console text functions. A listing
 * instead counts tests and benchmarks as they arrive and ends with both totals.
 */
#include <algorithm>

#include "report/number_text.hpp"
#include "reporters/console_text.hpp"
#include "reporters/reporters.hpp"

namespace harness {

namespace {

// Both figures are shown without decimals: a median of 250 and a spread of 12 give "bench: 250
// ns/iter (+/- 12)".
std::string bench_text(const bench_samples& samples) {
    return "bench: " + fixed_decimal(samples.median_ns, 0) + " ns/iter (+/- " + fixed_decimal(samples.spread_ns, 0) +
           ")";
}

class pretty_reporter final : public reporter {
public:
    // An unset thread count is treated as one thread, which selects the split line.
    pretty_reporter(console_output& out, const run_config& config)
        : out_(out), config_(config), one_thread_(config.thread_count.value_or(1) == 1) {}

    void run_start(const run_start_info& info) override { write_run_start(out_, info); }

    void case_start(const case_descriptor& descriptor) override {
        // With one thread the line is split so the name shows while the
        // case runs; with several, it is written whole with the result.
        if (!one_thread_) return;
        write_name(descriptor);
        // The line has no end yet, so without this flush the name could stay buffered until the
        // case is over.
        out_.flush();
    }

    void case_running_long(const case_descriptor& descriptor) override { write_long_running_notice(out_, descriptor); }

    // With one thread this continues the line case_start left open, so nothing else should be
    // written between the two calls. With several, the name is written here, which keeps the names
    // of cases running at once from mixing.
    void case_result(const case_outcome& outcome) override {
        if (!one_thread_) write_name(*outcome.descriptor);
        switch (outcome.kind) {
            case outcome_kind::passed:
                // A passed benchmark shows its measurement in place of "ok".
                if (outcome.bench)
                    out_.write(bench_text(*outcome.bench));
                else
                    out_.write_colored("ok", palette_color::green);
                break;
            case outcome_kind::failed:
            case outcome_kind::failed_with_message:
                out_.write_colored("FAILED", palette_color::red);
                break;
            case outcome_kind::failed_for_time:
                out_.write_colored("FAILED (time limit exceeded)", palette_color::red);
                break;
            case outcome_kind::cut_short:
                out_.write_colored("FAILED (cut short)", palette_color::red);
                break;
            case outcome_kind::ignored:
                // Tests for a null pointer, so an empty reason that was given still prints
                // "ignored, ".
                if (const auto& reason = outcome.descriptor->ignore_reason; reason.data())
                    out_.write_colored("ignored, " + std::string(reason), palette_color::yellow);
                else
                    out_.write_colored("ignored", palette_color::yellow);
                break;
        }
        if (const std::string extra = attempts_and_round(outcome); !extra.empty())
            out_.write_colored(extra, outcome.flaky() ? palette_color::yellow : palette_color::red);
        // write_time reads config_.time without checking it, so this condition has to stay in
        // front of the call.
        if (config_.time && outcome.exec_time) write_time(*outcome.descriptor, *outcome.exec_time);
        out_.write("\n");
        out_.flush();
    }

    void run_finish(const run_tally& tally) override {
        // Captured output of passed cases is shown only on request; the failure blocks below do
        // not depend on that setting.
        if (config_.show_output) write_results_block(out_, results_block::successes, tally);
        // Only blocks with entries: a run whose failures were all for time
        // shows no empty "failures" block.
        for (const auto block : {results_block::failures, results_block::time_failures}) {
            const auto listed = [block](const case_outcome& outcome) { return lists(block, outcome); };
            if (std::any_of(tally.results.begin(), tally.results.end(), listed))
                write_results_block(out_, block, tally);
        }
        write_flaky_block(out_, tally);
        write_summary(out_, tally);
    }

    void discovery_start() override {}

    void discovered(const listed_case& listed) override {
        (listed.descriptor->bench != nullptr ? benchmarks_ : tests_) += 1;
        write_listed_case(out_, *listed.descriptor);
    }

    // The blank line sets the totals apart from the names and is dropped when nothing was listed.
    // One test and no benchmarks reads "1 test, 0 benchmarks".
    void discovery_finish(std::size_t listed, std::size_t) override {
        if (listed != 0) out_.write("\n");
        out_.write(std::to_string(tests_) + (tests_ == 1 ? " test, " : " tests, ") + std::to_string(benchmarks_) +
                   (benchmarks_ == 1 ? " benchmark\n" : " benchmarks\n"));
        out_.flush();
    }

private:
    void write_name(const case_descriptor& descriptor) { out_.write("test " + std::string(descriptor.name) + " ... "); }

    void write_time(const case_descriptor& descriptor, seconds time) {
        const std::string text = " <" + format_exec_time(time) + ">";
        const auto& limits = config_.time->for_kind(descriptor.kind);
        // The critical limit is tested first, because a time beyond it would normally pass the
        // warn limit too and turn yellow. Both limits are inclusive: with warn at 1 s and critical
        // at 2 s, exactly 2 s is red and 1.5 s is yellow.
        if (time >= limits.critical)
            out_.write_colored(text, palette_color::red);
        else if (time >= limits.warn)
            out_.write_colored(text, palette_color::yellow);
        else
            out_.write(text);
    }

    console_output& out_;
    // A copy, so the caller's configuration may go away; the output above is a reference and must
    // outlive the reporter.
    run_config config_;
    bool one_thread_;
    std::size_t tests_ = 0;
    std::size_t benchmarks_ = 0;
};

}  // namespace

std::unique_ptr<reporter> make_pretty_reporter(console_output& out, const run_config& config) {
    return std::make_unique<pretty_reporter>(out, config);
}

}  // namespace harness
