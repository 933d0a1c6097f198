/*
 * Collects the registered cases and starts the run with them. Each registration object links
 * itself into a global list as it is constructed, without allocating. The list is turned into a
 * vector sorted by name when a run starts or when a case table is checked against it.
 */
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/case.hpp"
#include "harness/main.hpp"
#include "source_path.hpp"

namespace harness {

namespace {

// Zero-initialised before any dynamic initialiser runs, so registrations
// from every translation unit find it ready.
constinit const detail::case_registration* registered_head = nullptr;

std::string position_of(const case_descriptor& descriptor) {
    return display_source_path(descriptor.source_file) + ":" + std::to_string(descriptor.start_line) + ":" +
           std::to_string(descriptor.start_col);
}

// Sorting makes the order independent of the order in which registrations were constructed; cases
// with equal names come in no particular order.
std::vector<const case_descriptor*> registered_by_name() {
    std::vector<const case_descriptor*> cases;
    for (auto node = registered_head; node != nullptr; node = node->next)
        cases.insert(cases.end(), node->descriptors, node->descriptors + node->count);
    std::sort(cases.begin(), cases.end(), [](const case_descriptor* a, const case_descriptor* b) {
        return std::string_view(a->name) < std::string_view(b->name);
    });
    return cases;
}

}  // namespace

namespace detail {

// `descriptors` points at this object's own `single`, so one case looks like an array of length
// one to the code that walks the list. The object must stay at its address for as long as the list
// is used.
case_registration::case_registration(const case_descriptor& registered) noexcept
    : single(&registered), descriptors(&single), count(1), next(registered_head) {
    registered_head = this;
}

// Keeps the pointer to the array without copying it, so the array must outlive the registration.
case_registration::case_registration(const case_descriptor* const* listed, std::size_t listed_count) noexcept
    : single(nullptr), descriptors(listed), count(listed_count), next(registered_head) {
    registered_head = this;
}

// Gives one line per problem, and an empty string when there is none.
std::string case_table_problems(case_table table) {
    std::string problems;
    // Sorted arrays rather than a map and a set: a table of a thousand
    // cases then costs the run's start two allocations, not two thousand
    // nodes spread over tens of freshly touched pages.
    std::vector<const case_descriptor*> listed(table.begin(), table.end());
    std::sort(listed.begin(), listed.end(), [](const case_descriptor* a, const case_descriptor* b) {
        return std::string_view(a->name) < std::string_view(b->name);
    });
    for (auto first = listed.begin(); first != listed.end();) {
        const auto last = std::find_if(first, listed.end(),
                                       [&](const case_descriptor* other) { return other->name != (*first)->name; });
        if (const auto times = last - first; times > 1)
            problems += "error: the case table lists `" + std::string((*first)->name) + "` " + std::to_string(times) +
                        " times\n";
        first = last;
    }
    // Sorted again, now by address, because the search below looks for the descriptor itself:
    // another descriptor with the same name does not count as listed. std::less orders pointers to
    // unrelated objects, which a plain < need not do, and sort and search must use the same order.
    std::sort(listed.begin(), listed.end(), std::less<>{});
    for (const case_descriptor* descriptor : registered_by_name())
        if (!std::binary_search(listed.begin(), listed.end(), descriptor, std::less<>{}))
            problems += "error: the case `" + std::string(descriptor->name) + "` defined at " +
                        position_of(*descriptor) + " is missing from the case table\n";
    return problems;
}

}  // namespace detail

void test_main(int argc, char** argv) {
    test_main(argc, argv, main_settings{});
}

void test_main(int argc, char** argv, const main_settings& settings) {
    // Built on the first call and kept until the process exits; a case registered after that call
    // is not in it.
    static const std::vector<const case_descriptor*> cases = registered_by_name();
    test_main_static(cases, argc, argv, settings);
}

}  // namespace harness
