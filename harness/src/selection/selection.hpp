#pragma once
// Which cases of the table a run (or a listing) takes, and in what order.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "settings/config.hpp"
#include "harness/main.hpp"

namespace harness {

struct selected_case {
    const case_descriptor* descriptor = nullptr;
    bool ignored = false;  // after the ignored handling
};

// Filters, skip filters, the expected-failure exclusion and the ignored
// handling, in table order.
std::vector<selected_case> select_cases(case_table table, const run_config& config);

// Narrows a selection in table order (before any shuffle): the further
// filter (a substring, or the whole name with `exact`), then the shard's
// cases, those at positions index, index + total, ... The shards of one
// selection together take each of its cases exactly once.
void apply_test_runner_protocol(std::vector<selected_case>& selection, const test_runner_protocol& protocol,
                                bool exact);

// What a run runs and a listing lists, alike: the command line's
// selection, narrowed by the test runner's filter and shard, then, with
// `failed_before` (the cases an earlier run's report names as failed, read
// from `config.rerun_failed`), to those. Which names that report holds
// that this suite no longer has, or that it holds none, is said on `err`.
std::vector<selected_case> select_for_run(case_table table, const run_config& config,
                                          const std::optional<std::set<std::string>>& failed_before,
                                          std::ostream& err);

// Reorders `cases` deterministically from `seed`: the same seed and the same
// selection always give the same order.
void shuffle_cases(std::vector<selected_case>& cases, std::uint64_t seed);

}  // namespace harness
