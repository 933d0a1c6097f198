#pragma once
// Which cases of the table a run (or a listing) takes, and in what order.

#include <cstdint>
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

// Reorders `cases` deterministically from `seed`: the same seed and the same
// selection always give the same order.
void shuffle_cases(std::vector<selected_case>& cases, std::uint64_t seed);

}  // namespace harness
