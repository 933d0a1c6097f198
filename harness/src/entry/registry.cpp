#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "harness/case.hpp"
#include "harness/main.hpp"
#include "entry/registered_cases.hpp"
#include "report/source_path.hpp"

namespace harness {

namespace {

// Zero-initialised before any dynamic initialiser runs, so registrations
// from every translation unit find it ready.
constinit const detail::case_registration* registered_head = nullptr;

std::string position_of(const case_descriptor& descriptor) {
    return display_source_path(descriptor.source_file) + ":" + std::to_string(descriptor.start_line) + ":" +
           std::to_string(descriptor.start_col);
}

// The distinct descriptors of `table` named `name`, in the order they
// stand in their files (a table sorted by name leaves them in any order).
std::vector<const case_descriptor*> cases_named(case_table table, std::string_view name) {
    std::vector<const case_descriptor*> named;
    for (const case_descriptor* descriptor : table)
        if (std::string_view(descriptor->name) == name &&
            std::find(named.begin(), named.end(), descriptor) == named.end())
            named.push_back(descriptor);
    std::sort(named.begin(), named.end(), [](const case_descriptor* a, const case_descriptor* b) {
        return std::tuple(std::string_view(a->source_file), a->start_line, a->start_col) <
               std::tuple(std::string_view(b->source_file), b->start_line, b->start_col);
    });
    return named;
}

// "a.cpp:3:7 and b.cpp:9:7", or "a, b and c".
std::string positions_of(const std::vector<const case_descriptor*>& cases) {
    std::string text;
    for (std::size_t at = 0; at < cases.size(); ++at) {
        if (at > 0) text += at + 1 == cases.size() ? " and " : ", ";
        text += position_of(*cases[at]);
    }
    return text;
}

}  // namespace

namespace detail {

std::vector<const case_descriptor*> registered_cases() {
    std::vector<const case_descriptor*> cases;
    for (auto node = registered_head; node != nullptr; node = node->next)
        cases.insert(cases.end(), node->descriptors, node->descriptors + node->count);
    std::sort(cases.begin(), cases.end(), [](const case_descriptor* a, const case_descriptor* b) {
        return std::string_view(a->name) < std::string_view(b->name);
    });
    return cases;
}

case_registration::case_registration(const case_descriptor& registered) noexcept
    : single(&registered), descriptors(&single), count(1), next(registered_head) {
    registered_head = this;
}

case_registration::case_registration(const case_descriptor* const* listed, std::size_t listed_count) noexcept
    : single(nullptr), descriptors(listed), count(listed_count), next(registered_head) {
    registered_head = this;
}

std::string case_table_problems(case_table table) {
    // Every run checks its table, and nearly every table is sound: one
    // open-addressed table of the names (a single allocation, no sorting of
    // a thousand names by their bytes) finds repeats and the cases left
    // out; only the problems found are sorted, for messages in name order.
    struct slot {
        const case_descriptor* first = nullptr;  // the first listing of the name
        std::size_t times = 0;
    };
    std::size_t capacity = 16;
    while (capacity < 2 * table.size()) capacity *= 2;
    std::vector<slot> names(capacity);
    // The slot that holds the name, else the free one it would take; none
    // once every slot has been looked at and holds another name, so that a
    // table with no free slot answers rather than searches for ever.
    const auto slot_of = [&](std::string_view name) -> slot* {
        std::size_t at = std::hash<std::string_view>{}(name) & (capacity - 1);
        for (std::size_t looked = 0; looked < capacity; ++looked, at = (at + 1) & (capacity - 1))
            if (names[at].first == nullptr || std::string_view(names[at].first->name) == name) return &names[at];
        return nullptr;
    };
    bool repeated = false;
    for (const case_descriptor* descriptor : table) {
        slot* listed = slot_of(descriptor->name);
        // There is a slot for every name listed, twice over.
        if (listed == nullptr)
            return "error: the case table's check found no room for `" + std::string(descriptor->name) + "`\n";
        if (listed->first == nullptr) listed->first = descriptor;
        if (++listed->times > 1) repeated = true;
    }
    const auto by_name = [](const case_descriptor* a, const case_descriptor* b) {
        return std::string_view(a->name) < std::string_view(b->name);
    };
    std::vector<const case_descriptor*> problem_cases;
    if (repeated) {
        for (const slot& each : names)
            if (each.times > 1) problem_cases.push_back(each.first);
        std::sort(problem_cases.begin(), problem_cases.end(), by_name);
    }
    std::string problems;
    for (const case_descriptor* descriptor : problem_cases) {
        // Two cases that share a name (sentences in two files, say) are
        // told apart by where they stand; one case listed twice by count.
        const std::vector<const case_descriptor*> named = cases_named(table, descriptor->name);
        if (named.size() > 1)
            problems += "error: the cases defined at " + positions_of(named) +
                        (named.size() == 2 ? " are both named `" : " are all named `") + std::string(descriptor->name) +
                        "`\n";
        else
            problems += "error: the case table lists `" + std::string(descriptor->name) + "` " +
                        std::to_string(slot_of(descriptor->name)->times) + " times\n";
    }
    problem_cases.clear();
    for (auto node = registered_head; node != nullptr; node = node->next) {
        for (const case_descriptor* descriptor : std::span(node->descriptors, node->count)) {
            // Not found in a table full of other names: not listed.
            const slot* listed = slot_of(descriptor->name);
            // A repeated name may be listed by another descriptor first.
            const bool in_table =
                listed != nullptr &&
                (listed->first == descriptor ||
                 (listed->times > 1 && std::find(table.begin(), table.end(), descriptor) != table.end()));
            if (!in_table) problem_cases.push_back(descriptor);
        }
    }
    std::sort(problem_cases.begin(), problem_cases.end(), by_name);
    for (const case_descriptor* descriptor : problem_cases)
        problems += "error: the case `" + std::string(descriptor->name) + "` defined at " + position_of(*descriptor) +
                    " is missing from the case table\n";
    return problems;
}

}  // namespace detail

void test_main(int argc, char** argv) {
    test_main(argc, argv, main_settings{});
}

void test_main(int argc, char** argv, const main_settings& settings) {
    static const std::vector<const case_descriptor*> cases = detail::registered_cases();
    test_main_static(cases, argc, argv, settings);
}

}  // namespace harness
