#include "reporter.hpp"

namespace harness {

bool is_failure(outcome_kind kind) noexcept {
    return kind == outcome_kind::failed || kind == outcome_kind::failed_with_message ||
           kind == outcome_kind::failed_for_time || kind == outcome_kind::cut_short;
}

result_counts count_results(const run_tally& tally) noexcept {
    result_counts counts;
    for (const case_outcome& outcome : tally.results) {
        if (outcome.kind == outcome_kind::cut_short) ++counts.cut_short;
        if (is_failure(outcome.kind))
            ++counts.failed;
        else if (outcome.kind == outcome_kind::ignored)
            ++counts.ignored;
        else if (outcome.bench)
            ++counts.measured;
        else
            ++counts.passed;
    }
    return counts;
}

}  // namespace harness
