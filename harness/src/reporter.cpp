/*
 * Turns the results of a run into counts. Without repeats every result counts; with repeats they
 * are first reduced to one per case, in which a failed round outweighs the others.
 */
#include "reporter.hpp"

#include <map>
#include <vector>

namespace harness {

bool is_failure(outcome_kind kind) noexcept {
    return kind == outcome_kind::failed || kind == outcome_kind::failed_with_message ||
           kind == outcome_kind::failed_for_time || kind == outcome_kind::cut_short;
}

namespace {

// Each case's worst result over the rounds, in the order of first results.
std::vector<const case_outcome*> one_result_per_case(const run_tally& tally) {
    // The pointers lead into tally.results, which must stay unchanged while they are used.
    std::vector<const case_outcome*> kept;
    std::map<const case_descriptor*, std::size_t> position;
    for (const case_outcome& outcome : tally.results) {
        // For a known case try_emplace changes nothing and returns its index in kept. Rounds that
        // passed, failed and failed again leave the first failure.
        const auto [found, added] = position.try_emplace(outcome.descriptor, kept.size());
        if (added)
            kept.push_back(&outcome);
        else if (is_failure(outcome.kind) && !is_failure(kept[found->second]->kind))
            kept[found->second] = &outcome;
    }
    return kept;
}

}  // namespace

result_counts count_results(const run_tally& tally) {
    std::vector<const case_outcome*> counted;
    if (tally.rounds == 0) {
        for (const case_outcome& outcome : tally.results) counted.push_back(&outcome);
    } else {
        counted = one_result_per_case(tally);
    }
    result_counts counts;
    for (const case_outcome* each : counted) {
        const case_outcome& outcome = *each;
        // Counted on top of failed, so the other four counts alone add up to the number of results
        // counted.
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
