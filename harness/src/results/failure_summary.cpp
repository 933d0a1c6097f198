/*
 * Picks the most specific text an outcome offers, down to a fixed phrase.
 */
#include "results/failure_summary.hpp"

namespace harness {

std::string failure_summary(const case_outcome& outcome) {
    // For any other kind, the outcome's own message is used even if a check failed earlier.
    if (outcome.first_failure && outcome.kind == outcome_kind::failed) return outcome.first_failure->message;
    if (!outcome.message.empty()) return outcome.message;
    if (outcome.kind == outcome_kind::failed_for_time) return "the case ran past its time limit";
    return "the case failed";
}

}  // namespace harness
