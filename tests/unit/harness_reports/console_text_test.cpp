#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_fixture.hpp"
#include "reporters/console_text.hpp"

namespace {

using harness::outcome_kind;
using harness::results_block;
using report_test::descriptor;
using report_test::outcome;

// Each block takes its entries from the one list of results: which results
// it lists, the note a harness message adds, and the sorted names.
TEST(results_block, derives_its_entries_from_the_results) {
    const auto zeta = descriptor("zeta"), alpha = descriptor("alpha"), bench = descriptor("bench"),
               late = descriptor("late"), noted = descriptor("noted"), skipped = descriptor("skipped", "why");
    auto measured = outcome(bench, outcome_kind::passed, "bench chatter");
    measured.bench = harness::bench_samples{10, 1};
    const auto tally = report_test::tally_of(std::vector{
        outcome(zeta, outcome_kind::failed, "zeta report"),
        outcome(alpha, outcome_kind::passed, "hello"),
        measured,
        outcome(late, outcome_kind::failed_for_time, "slow output"),
        outcome(noted, outcome_kind::failed_with_message),
        outcome(skipped, outcome_kind::ignored),
    });
    const struct {
        results_block block;
        std::string expected;
    } rows[] = {
        {results_block::successes, "\nsuccesses:\n\n---- alpha stdout ----\nhello\n\nsuccesses:\n    alpha\n"},
        {results_block::failures, "\nfailures:\n\n---- zeta stdout ----\nzeta report\n---- noted stdout ----\n"
                                  "note: panicked after reporting success\n\nfailures:\n    noted\n    zeta\n"},
        {results_block::time_failures, "\nfailures (time limit exceeded):\n\n---- late stdout ----\nslow output\n"
                                       "\nfailures (time limit exceeded):\n    late\n"},
    };
    for (const auto& row : rows) {
        report_test::recording_output out;
        harness::write_results_block(out, row.block, tally);
        EXPECT_EQ(out.text, row.expected);
    }
}

}  // namespace
