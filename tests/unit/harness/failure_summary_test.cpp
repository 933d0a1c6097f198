// What a report says of a failed outcome: the first failed check's words
// only for a case that failed by its checks; what the run said of any other
// ending, even when a check had failed before it.

#include <gtest/gtest.h>

#include "results/failure_summary.hpp"

namespace {

using harness::outcome_kind;

TEST(failure_summary, names_the_check_only_for_a_case_its_checks_failed) {
    const harness::failure_point check{{"t.cpp", 3, 4}, "left != right"};
    struct row {
        outcome_kind kind;
        const char* message;
        const char* says;
    };
    const row rows[] = {
        {outcome_kind::failed, "", "left != right"},
        {outcome_kind::failed_with_message, "the case crashed: SIGSEGV", "the case crashed: SIGSEGV"},
        {outcome_kind::failed_for_time, "the case ran past its hard time limit", "the case ran past its hard time limit"},
        {outcome_kind::failed_for_time, "", "the case ran past its time limit"},
        {outcome_kind::cut_short, "cut short", "cut short"},
    };
    for (const row& each : rows) {
        harness::case_outcome outcome;
        outcome.kind = each.kind;
        outcome.message = each.message;
        outcome.first_failure = check;
        EXPECT_EQ(harness::failure_summary(outcome), each.says) << each.message;
        outcome.first_failure.reset();
        if (each.kind == outcome_kind::failed) {
            EXPECT_EQ(harness::failure_summary(outcome), "the case failed");
        }
    }
}

}  // namespace
