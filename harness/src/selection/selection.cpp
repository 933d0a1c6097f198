#include "selection/selection.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "selection/siphash.hpp"

namespace harness {

namespace {

bool matches(std::string_view name, const std::string& filter, bool exact) {
    return exact ? name == filter : name.find(filter) != std::string_view::npos;
}

bool matches_any(std::string_view name, const std::vector<std::string>& filters, bool exact) {
    return std::any_of(filters.begin(), filters.end(),
                       [&](const auto& filter) { return matches(name, filter, exact); });
}

void append_u64(std::string& bytes, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The canonical encoding of the name list: the count, then each name as its
// length and its bytes, all lengths as 64-bit little-endian words, so that
// no two different lists encode alike.
std::uint64_t hash_names(const std::vector<selected_case>& cases) {
    std::string bytes;
    append_u64(bytes, cases.size());
    for (const auto& selected : cases) {
        append_u64(bytes, selected.descriptor->name.size());
        bytes += selected.descriptor->name;
    }
    return siphash13(bytes);
}

// The generator: its state advances to the hash of (state, extra).
struct shuffle_generator {
    std::uint64_t state;
    std::uint64_t extra;

    std::uint64_t next() {
        std::string bytes;
        append_u64(bytes, state);
        append_u64(bytes, extra);
        state = siphash13(bytes);
        return state;
    }
};

}  // namespace

std::vector<selected_case> select_cases(case_table table, const run_config& config) {
    std::vector<selected_case> selected;
    for (const case_descriptor* descriptor : table) {
        const std::string_view name = descriptor->name;
        if (!config.filters.empty() && !matches_any(name, config.filters, config.exact)) continue;
        if (matches_any(name, config.skip_filters, config.exact)) continue;
        if (config.exclude_should_fail && descriptor->should_fail != expected_failure::none) continue;
        bool ignored = descriptor->ignored;
        if (config.ignored == ignored_handling::only && !ignored) continue;
        if (config.ignored != ignored_handling::normal) ignored = false;
        selected.push_back({descriptor, ignored});
    }
    return selected;
}

void shuffle_cases(std::vector<selected_case>& cases, std::uint64_t seed) {
    shuffle_generator generator{seed, hash_names(cases)};
    const std::size_t n = cases.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = i + static_cast<std::size_t>(generator.next() % (n - i));
        std::swap(cases[i], cases[j]);
    }
}

}  // namespace harness
