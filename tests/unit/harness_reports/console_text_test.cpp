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

harness::case_outcome with_message(harness::case_outcome o, std::string message) {
    o.message = std::move(message);
    return o;
}

// Each block takes its entries from the one list of results: which results
// it lists, the note a harness message adds, and the sorted names.
TEST(results_block, derives_its_entries_from_the_results) {
    const auto zeta = descriptor("zeta"), alpha = descriptor("alpha"), bench = descriptor("bench"),
               late = descriptor("late"), noted = descriptor("noted"), skipped = descriptor("skipped", "why"),
               hung = descriptor("hung"), running = descriptor("running");
    auto measured = outcome(bench, outcome_kind::passed, "bench chatter");
    measured.bench = harness::bench_samples{10, 1};
    const auto tally = report_test::tally_of(std::vector{
        outcome(zeta, outcome_kind::failed, "zeta report"),
        outcome(alpha, outcome_kind::passed, "hello"),
        measured,
        outcome(late, outcome_kind::failed_for_time, "slow output"),
        outcome(noted, outcome_kind::failed_with_message),
        outcome(skipped, outcome_kind::ignored),
        with_message(outcome(hung, outcome_kind::failed_for_time), "ran past its limit"),
        with_message(outcome(running, outcome_kind::cut_short, "not read"), "cut short"),
    });
    const struct {
        results_block block;
        std::string expected;
    } rows[] = {
        {results_block::successes, "\nsuccesses:\n\n---- alpha stdout ----\nhello\n\nsuccesses:\n    alpha\n"},
        // A case past its hard time limit is a failure with its message,
        // not one of --ensure-time; a case cut short is a failure too.
        {results_block::failures, "\nfailures:\n\n---- zeta stdout ----\nzeta report\n---- noted stdout ----\n"
                                  "note: panicked after reporting success\n---- hung stdout ----\n"
                                  "note: ran past its limit\n---- running stdout ----\nnot readnote: cut short\n"
                                  "\nfailures:\n    hung\n    noted\n    running\n    zeta\n"},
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

namespace {

// A repeated run keeps what its finish shows and counts each case once; it
// does not keep every result of every round.
TEST(run_tally, a_repeated_run_keeps_what_its_reports_show_and_counts_each_case_once) {
    const auto steady = descriptor("steady"), breaks = descriptor("breaks"), skipped = descriptor("skipped"),
               wobbly = descriptor("wobbly"), bench = descriptor("bench"), fails = descriptor("fails");
    std::vector<harness::case_outcome> rounds;
    for (std::size_t round = 1; round <= 3; ++round) {
        rounds.push_back(outcome(steady, outcome_kind::passed, "steady output"));
        rounds.push_back(outcome(breaks, round == 2 ? outcome_kind::cut_short : outcome_kind::passed, "b"));
        // Its first failure is what a case counts as: failed, not cut short.
        rounds.push_back(outcome(fails, round == 1 ? outcome_kind::failed : outcome_kind::cut_short, "f"));
        rounds.push_back(outcome(skipped, outcome_kind::ignored));
        auto flaky = outcome(wobbly, outcome_kind::passed);
        if (round == 3) flaky.failed_attempts.push_back({outcome_kind::failed, "once", "attempt output"});
        rounds.push_back(flaky);
        auto measured = outcome(bench, outcome_kind::passed);
        measured.bench = harness::bench_samples{10, 1};
        rounds.push_back(measured);
    }
    const auto names_kept = [](const harness::run_tally& tally) {
        std::vector<std::string> names;
        for (const auto& kept : tally.results) names.emplace_back(kept.descriptor->name);
        return names;
    };
    const struct {
        harness::kept_results kept;
        std::vector<std::string> names;
    } rows[] = {
        {harness::kept_results::every,
         {"steady", "breaks", "fails", "skipped", "wobbly", "bench", "steady", "breaks", "fails", "skipped", "wobbly",
          "bench", "steady", "breaks", "fails", "skipped", "wobbly", "bench"}},
        {harness::kept_results::failures_and_flaky, {"fails", "breaks", "fails", "fails", "wobbly"}},
        {harness::kept_results::failures_flaky_and_passed,
         {"steady", "breaks", "fails", "wobbly", "steady", "breaks", "fails", "wobbly", "steady", "breaks", "fails",
          "wobbly"}},
        {harness::kept_results::none, {}},
    };
    for (const auto& row : rows) {
        harness::run_tally tally;
        tally.kept = row.kept;
        for (const auto& result : rounds) harness::record_result(tally, result);
        EXPECT_EQ(names_kept(tally), row.names);
        EXPECT_EQ(tally.recorded, 18u);
        // Counted per result (a run that does not repeat, or an interrupted
        // one), and per case once the rounds are known.
        auto counts = harness::count_results(tally);
        EXPECT_EQ(
            (std::vector<std::size_t>{counts.passed, counts.failed, counts.cut_short, counts.ignored, counts.measured}),
            (std::vector<std::size_t>{8, 4, 3, 3, 3}));
        tally.rounds = 3;
        counts = harness::count_results(tally);
        EXPECT_EQ(
            (std::vector<std::size_t>{counts.passed, counts.failed, counts.cut_short, counts.ignored, counts.measured}),
            (std::vector<std::size_t>{2, 2, 1, 1, 1}));
    }
}

}  // namespace
