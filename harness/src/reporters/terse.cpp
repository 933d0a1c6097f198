// The terse format: one character per passed or ignored case, a line of its
// own per failed case, progress counts every 87 characters; and the terse
// listing.

#include <limits>
#include <string>

#include "reporters/console_text.hpp"
#include "reporters/reporters.hpp"

namespace harness {

namespace {

constexpr std::size_t characters_per_line = 87;

// What the progress counts up to. The count is of results, and a repeated
// run reports one per case and round: counted per round, the count would
// fall back within a line and say nothing of the run's progress.
std::size_t results_planned(const run_start_info& info) {
    if (info.rounds == 0) return info.total;
    if (info.total != 0 && info.rounds > std::numeric_limits<std::size_t>::max() / info.total)
        return std::numeric_limits<std::size_t>::max();
    return info.total * info.rounds;
}

class terse_reporter final : public reporter {
public:
    terse_reporter(console_output& out, const run_config& config) : out_(out), show_output_(config.show_output) {}

    void run_start(const run_start_info& info) override {
        total_ = results_planned(info);
        write_run_start(out_, info);
    }

    void case_start(const case_descriptor&) override {}

    void case_running_long(const case_descriptor& descriptor) override { write_long_running_notice(out_, descriptor); }

    void case_result(const case_outcome& outcome) override {
        switch (outcome.kind) {
            case outcome_kind::passed:
                if (outcome.flaky()) {
                    // A line of its own, as a failure has: a dot would hide it.
                    if (line_length_ > 0) end_line();
                    ++results_;
                    out_.write(std::string(outcome.descriptor->name) + " --- ");
                    out_.write_colored("ok" + attempts_and_round(outcome), palette_color::yellow);
                    out_.write("\n");
                    break;
                }
                write_character(".", palette_color::green);
                break;
            case outcome_kind::ignored:
                write_character("i", palette_color::yellow);
                break;
            case outcome_kind::failed:
            case outcome_kind::failed_with_message:
            case outcome_kind::failed_for_time:
            case outcome_kind::cut_short:
                if (line_length_ > 0) end_line();
                ++results_;
                out_.write(std::string(outcome.descriptor->name) + " --- ");
                out_.write_colored(std::string(outcome.kind == outcome_kind::cut_short ? "FAILED (cut short)" : "FAILED") +
                                       attempts_and_round(outcome),
                                   palette_color::red);
                out_.write("\n");
                break;
        }
        out_.flush();
    }

    void run_finish(const run_tally& tally) override {
        if (show_output_) write_results_block(out_, results_block::successes, tally);
        // Cases failed for time have no output worth showing here (those
        // past the hard time limit have their message).
        if (count_results(tally).failed != 0) write_results_block(out_, results_block::failures, tally);
        write_flaky_block(out_, tally);
        write_summary(out_, tally);
        if (tally.total == 1 && tally.recorded == 1) {
            const auto& [only, standing] = *tally.standings.begin();
            if (standing.kind == outcome_kind::ignored && only->ignore_reason.data()) {
                out_.write("test: " + std::string(only->name) +
                           ", ignore_message: " + std::string(only->ignore_reason) + "\n\n");
            }
        }
        out_.flush();
    }

    void discovery_start() override {}
    void discovered(const listed_case& listed) override { write_listed_case(out_, *listed.descriptor); }
    void discovery_finish(std::size_t, std::size_t) override {}

private:
    void write_character(std::string_view character, palette_color color) {
        ++results_;
        out_.write_colored(character, color);
        if (++line_length_ == characters_per_line) end_line();
    }

    // The progress text closes a line: results so far out of the total.
    void end_line() {
        // Appended piece by piece: `" " + std::to_string(...)` trips a false
        // -Wrestrict in GCC 12 (mingw-w64).
        std::string progress = " ";
        progress += std::to_string(results_);
        progress += '/';
        progress += std::to_string(total_);
        progress += '\n';
        out_.write(progress);
        line_length_ = 0;
    }

    console_output& out_;
    bool show_output_;
    std::size_t total_ = 0;
    std::size_t results_ = 0;
    std::size_t line_length_ = 0;
};

}  // namespace

std::unique_ptr<reporter> make_terse_reporter(console_output& out, const run_config& config) {
    return std::make_unique<terse_reporter>(out, config);
}

}  // namespace harness
