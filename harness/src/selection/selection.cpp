#include "selection/selection.hpp"

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>

#include "platform/text.hpp"
#include "report/console_output.hpp"
#include "report/shortened_text.hpp"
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

// Narrows the selection to the cases that failed in the earlier run; each
// case the report names that this suite no longer has is named in a
// warning. The notes go to standard error, where they cannot spoil a
// report a program reads.
void keep_failed_earlier(std::vector<selected_case>& selection, case_table table, const std::filesystem::path& file,
                         const std::set<std::string>& failed, std::ostream& err) {
    auto notes = make_plain_output(err);
    if (failed.empty()) notes->write("no failed tests in " + platform::lossy_path_text(file) + ": nothing to rerun\n");
    // A report can name a million cases: each is looked up, not searched for.
    std::set<std::string_view> known;
    for (const case_descriptor* descriptor : table) known.insert(descriptor->name);
    for (const std::string& name : failed) {
        if (!known.contains(name))
            notes->write("warning: failed test `" + shortened(name) + "` is no longer in this suite; skipped\n");
    }
    notes->flush();
    std::erase_if(selection, [&](const selected_case& selected) {
        return !failed.contains(std::string(selected.descriptor->name));
    });
}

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

void apply_test_runner_protocol(std::vector<selected_case>& selection, const test_runner_protocol& protocol,
                                bool exact) {
    std::vector<selected_case> kept;
    std::size_t position = 0;
    for (const selected_case& selected : selection) {
        if (protocol.test_only) {
            const std::string_view name = selected.descriptor->name;
            if (!matches(name, *protocol.test_only, exact)) continue;
        }
        // Positions count within what the filters left, so that the shards
        // split the cases that will run, not the whole table.
        const std::size_t at = position++;
        if (protocol.sharding && at % protocol.sharding->total != protocol.sharding->index) continue;
        kept.push_back(selected);
    }
    selection = std::move(kept);
}

std::vector<selected_case> select_for_run(case_table table, const run_config& config,
                                          const std::optional<std::set<std::string>>& failed_before,
                                          std::ostream& err) {
    auto selection = select_cases(table, config);
    apply_test_runner_protocol(selection, config.test_runner, config.exact);
    if (failed_before) keep_failed_earlier(selection, table, *config.rerun_failed, *failed_before, err);
    return selection;
}

}  // namespace harness
