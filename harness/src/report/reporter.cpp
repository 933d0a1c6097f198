#include "report/reporter.hpp"

#include <utility>

namespace harness {

bool is_failure(outcome_kind kind) noexcept {
    return kind == outcome_kind::failed || kind == outcome_kind::failed_with_message ||
           kind == outcome_kind::failed_for_time || kind == outcome_kind::cut_short;
}

namespace {

void count(result_counts& counts, outcome_kind kind, bool measured) {
    if (kind == outcome_kind::cut_short) ++counts.cut_short;
    if (is_failure(kind))
        ++counts.failed;
    else if (kind == outcome_kind::ignored)
        ++counts.ignored;
    else if (measured)
        ++counts.measured;
    else
        ++counts.passed;
}

// What a run's finish shows of its results: every failure (the failures
// blocks, the JUnit document), every flaky case (its block), and, when
// passed cases' output is shown, every passed one (the successes block).
bool keeps(kept_results kept, const case_outcome& outcome) {
    switch (kept) {
        case kept_results::every:
            return true;
        case kept_results::none:
            return false;
        case kept_results::failures_flaky_and_passed:
            if (outcome.kind == outcome_kind::passed && !outcome.bench) return true;
            break;
        case kept_results::failures_and_flaky:
            break;
    }
    return is_failure(outcome.kind) || outcome.flaky();
}

// Returns whether the tally keeps the result.
bool count_result(run_tally& tally, const case_outcome& outcome) {
    const bool measured = outcome.bench.has_value();
    ++tally.recorded;
    count(tally.per_result, outcome.kind, measured);
    const auto [standing, added] =
        tally.standings.try_emplace(outcome.descriptor, case_standing{outcome.kind, measured});
    if (!added && is_failure(outcome.kind) && !is_failure(standing->second.kind))
        standing->second = {outcome.kind, measured};
    return keeps(tally.kept, outcome);
}

}  // namespace

void record_result(run_tally& tally, const case_outcome& outcome) {
    if (count_result(tally, outcome)) tally.results.push_back(outcome);
}

void record_result(run_tally& tally, case_outcome&& outcome) {
    if (count_result(tally, outcome)) tally.results.push_back(std::move(outcome));
}

result_counts count_results(const run_tally& tally) {
    if (tally.rounds == 0) return tally.per_result;
    result_counts counts;
    for (const auto& [descriptor, standing] : tally.standings) count(counts, standing.kind, standing.measured);
    return counts;
}

}  // namespace harness
