/*
 * Checks which cases a run selects and in what order it shuffles them, by calling select_cases and
 * shuffle_cases directly. The filter test feeds one constant table of four hand-built descriptors
 * through a row of settings at a time, and names() flattens the result to strings that gtest can
 * compare and print. The shuffle tests instead build twelve one-letter cases through many(), whose
 * descriptors live in a vector owned by the test, because selected cases only point at their
 * descriptors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness/case.hpp"
#include "selection/selection.hpp"

namespace {

harness::case_result pass() {
    return {};
}

harness::case_descriptor make(std::string_view name, bool ignored = false,
                              harness::expected_failure should_fail = harness::expected_failure::none) {
    harness::case_descriptor d;
    d.name = name;
    d.ignored = ignored;
    d.should_fail = should_fail;
    d.body = &pass;
    return d;
}

// The names overlap on purpose: "alpha" and "beta" are both parts of "alpha_beta", so a filter
// gives a different result with exact matching than without. beta is the ignored one and gamma the
// one expected to fail.
const harness::case_descriptor alpha = make("alpha");
const harness::case_descriptor alpha_beta = make("alpha_beta");
const harness::case_descriptor beta = make("beta", true);
const harness::case_descriptor gamma_case = make("gamma", false, harness::expected_failure::must_fail);
const harness::case_descriptor* const table[] = {&alpha, &alpha_beta, &beta, &gamma_case};

// The "(i)" mark comes from the selected case, not from its descriptor: under `also` and `only`,
// beta is listed without it although its descriptor still says ignored.
std::vector<std::string> names(const std::vector<harness::selected_case>& cases) {
    std::vector<std::string> result;
    for (const auto& c : cases) result.emplace_back(std::string(c.descriptor->name) + (c.ignored ? "(i)" : ""));
    return result;
}

TEST(selection, applies_filters_skips_and_ignored_handling) {
    using v = std::vector<std::string>;
    struct row {
        std::vector<std::string> filters;
        std::vector<std::string> skips;
        bool exact;
        harness::ignored_handling ignored;
        bool exclude_should_fail;
        v expected;
    };
    using enum harness::ignored_handling;
    // A case needs to match just one of the filters: "beta" and "gam" together pick alpha_beta,
    // beta and gamma. Skips match by the same exact flag, so skipping "beta" exactly keeps
    // alpha_beta.
    const row rows[] = {
        {{}, {}, false, normal, false, v{"alpha", "alpha_beta", "beta(i)", "gamma"}},
        {{"alpha"}, {}, false, normal, false, v{"alpha", "alpha_beta"}},
        {{"alpha"}, {}, true, normal, false, v{"alpha"}},
        {{"beta", "gam"}, {}, false, normal, false, v{"alpha_beta", "beta(i)", "gamma"}},
        {{}, {"beta"}, false, normal, false, v{"alpha", "gamma"}},
        {{}, {"beta"}, true, normal, false, v{"alpha", "alpha_beta", "gamma"}},
        {{}, {}, false, also, false, v{"alpha", "alpha_beta", "beta", "gamma"}},
        {{}, {}, false, only, false, v{"beta"}},
        {{"alpha"}, {}, false, only, false, v{}},
        {{}, {}, false, normal, true, v{"alpha", "alpha_beta", "beta(i)"}},
        {{"ALPHA"}, {}, false, normal, false, v{}},  // case-sensitive
    };
    for (const auto& r : rows) {
        harness::run_config config;
        config.filters = r.filters;
        config.skip_filters = r.skips;
        config.exact = r.exact;
        config.ignored = r.ignored;
        config.exclude_should_fail = r.exclude_should_fail;
        EXPECT_EQ(names(harness::select_cases(table, config)), r.expected)
            << "filters " << testing::PrintToString(r.filters) << " skips " << testing::PrintToString(r.skips);
    }
}

// The result points into storage, which must outlive it. The second loop takes addresses only
// after the last push_back, since growth of the vector would move the descriptors.
std::vector<harness::selected_case> many(std::vector<harness::case_descriptor>& storage) {
    storage.clear();
    static const char* const letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
    for (const char* letter : letters) storage.push_back(make(letter));
    std::vector<harness::selected_case> cases;
    for (const auto& d : storage) cases.push_back({&d, false});
    return cases;
}

TEST(shuffle, same_seed_and_selection_give_the_same_order) {
    std::vector<harness::case_descriptor> storage;
    auto first = many(storage);
    auto second = first;
    harness::shuffle_cases(first, 42);
    harness::shuffle_cases(second, 42);
    EXPECT_EQ(names(first), names(second));

    // A permutation of the selection, not the identity.
    auto sorted = names(first);
    // many() hands the letters out in ascending order, so sorting the shuffled names must give
    // that list back if none was lost or repeated.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, names(many(storage)));
    EXPECT_NE(names(first), names(many(storage)));
}

TEST(shuffle, order_depends_on_the_seed_and_is_pinned) {
    std::vector<harness::case_descriptor> storage;
    auto with_one = many(storage);
    auto with_two = with_one;
    harness::shuffle_cases(with_one, 1);
    harness::shuffle_cases(with_two, 2);
    EXPECT_NE(names(with_one), names(with_two));
    // Pinned so that a change of the encoding or the hash, which would
    // silently reorder every seeded run users recorded, is noticed.
    EXPECT_EQ(names(with_one), (std::vector<std::string>{"f", "c", "j", "a", "b", "d", "i", "l", "g", "k", "e", "h"}));
}

TEST(shuffle, handles_empty_and_single_selections) {
    std::vector<harness::selected_case> none;
    harness::shuffle_cases(none, 7);
    EXPECT_TRUE(none.empty());
    std::vector<harness::selected_case> one{{&alpha, false}};
    harness::shuffle_cases(one, 7);
    EXPECT_EQ(names(one), std::vector<std::string>{"alpha"});
}

}  // namespace
