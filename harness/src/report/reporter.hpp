#pragma once
// The events that drive every report format, and the reporter interface.
// Reporters get one event at a time: the run's main thread sends them, and
// an interrupt's final report waits for the event being written
// (ending/interruptible_run.hpp), so reporters need no locks of their own.
// A write failure is reported by throwing std::system_error; the runner
// turns it into the "io error" exit.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "results/captured_text.hpp"
#include "results/failure_point.hpp"
#include "harness/bench.hpp"
#include "harness/case.hpp"

namespace harness {

using seconds = std::chrono::duration<double>;

// cut_short: the case was still running when something else ended the run
// (another case crashed, ended the process or hung; an interrupt). It
// counts as failed.
enum class outcome_kind { passed, failed, failed_with_message, failed_for_time, ignored, cut_short };

// One attempt at a case that failed and was run again.
struct failed_attempt {
    outcome_kind kind = outcome_kind::failed;
    std::string message;  // what the attempt's failure says, never empty
    captured_text captured_output;
};

struct case_outcome {
    const case_descriptor* descriptor = nullptr;
    outcome_kind kind = outcome_kind::passed;
    // failed_with_message; failed_for_time past the hard time limit (empty
    // for the critical limit of --ensure-time); cut_short.
    std::string message;
    std::optional<seconds> exec_time;  // present when time limits are on
    captured_text captured_output;     // raw bytes, both streams in write order
    // A benchmark measured with --bench (kind passed, counted as measured).
    std::optional<bench_samples> bench;
    // The case's first failure with its position, when it was recorded in
    // this process (not for a crash, a time limit, a case cut short, or a
    // case that ran in a process of its own).
    std::optional<failure_point> first_failure;
    // With retries: the attempts before this one, each of which failed. A
    // passed case with any is flaky.
    std::vector<failed_attempt> failed_attempts;
    // With retries: a failure that ended the run, which no attempt follows.
    bool not_retried = false;
    // With repeats: the round (1 first) and, when shuffled, its seed.
    std::optional<std::size_t> round;
    std::optional<std::uint64_t> round_seed;
    // When retries or repeats show a failure (or a flaky case): the command
    // that runs this case alone as it ran here.
    std::string reproduction;

    bool flaky() const noexcept { return kind == outcome_kind::passed && !failed_attempts.empty(); }
};

struct run_start_info {
    std::size_t total = 0;
    std::optional<std::uint64_t> shuffle_seed;
    // With repeats: the rounds planned (fewer run when one stops the run);
    // 0 without.
    std::size_t rounds = 0;
};

bool is_failure(outcome_kind kind) noexcept;

struct result_counts {
    std::size_t passed = 0;
    std::size_t failed = 0;  // failed, failed with message, failed for time, cut short
    std::size_t cut_short = 0;
    std::size_t ignored = 0;
    std::size_t measured = 0;  // benchmarks measured with --bench
};

// Which results a tally keeps whole beyond its counts. A run that does not
// repeat keeps every one (one per case); a repeated run only those its
// finish shows, so that its memory does not grow with the rounds.
enum class kept_results {
    every,
    failures_and_flaky,
    failures_flaky_and_passed,  // for a report that shows the output of passed cases
    none,                       // the counts alone
};

// A case over the rounds: its first failure, else its first result.
struct case_standing {
    outcome_kind kind = outcome_kind::passed;
    bool measured = false;
};

// The finished results of a run, kept once: the counts and the report
// blocks are derived from them where they are printed. Results go in
// through record_result.
struct run_tally {
    std::size_t total = 0;  // selected cases, known when the run starts
    std::size_t filtered_out = 0;
    seconds suite_time{0};
    kept_results kept = kept_results::every;
    // The results `kept` asks for, in result order.
    std::vector<case_outcome> results;
    // Every result recorded, kept or not, and their counts one per result.
    std::size_t recorded = 0;
    result_counts per_result;
    // Each case that has a result, once.
    std::map<const case_descriptor*, case_standing> standings;
    // A case crashed, ended the process or hung: case threads may still run
    // or be stopped for good, so the process must end without waiting for
    // them once the report is complete.
    bool ended_early = false;
    // With repeats: the rounds that ran (a result per case and round is
    // recorded, and the counts are of cases); 0 without.
    std::size_t rounds = 0;
};

// Counts the result and keeps it when the tally keeps results of its kind.
void record_result(run_tally& tally, const case_outcome& outcome);
void record_result(run_tally& tally, case_outcome&& outcome);

// With repeats, a case counts once: failed when any round failed it.
result_counts count_results(const run_tally& tally);

// One listed case, with its ignored mark after ignored handling.
struct listed_case {
    const case_descriptor* descriptor = nullptr;
    bool ignored = false;
};

class reporter {
public:
    virtual ~reporter() = default;

    virtual void filtered_out(std::size_t /*count*/) {}
    virtual void run_start(const run_start_info& info) = 0;
    virtual void case_start(const case_descriptor& descriptor) = 0;
    // The long-running notice (several threads, 60 seconds).
    virtual void case_running_long(const case_descriptor& descriptor) = 0;
    virtual void case_result(const case_outcome& outcome) = 0;
    virtual void run_finish(const run_tally& tally) = 0;
    // The run was interrupted after these results: no finish follows. A
    // format that writes a document at the finish closes it here with what
    // it has; the others have written every event whole already.
    virtual void run_interrupted(const run_tally& /*so_far*/) {}

    virtual void discovery_start() = 0;
    virtual void discovered(const listed_case& listed) = 0;
    virtual void discovery_finish(std::size_t listed, std::size_t still_ignored) = 0;
};

}  // namespace harness
