#pragma once
// Sections: parts of a case body that share the code around them. A body
// with sections runs once per leaf section (the innermost ones), each time
// from its start, entering the sections on the way to that leaf and
// skipping the others. A failure in one leaf stops that run only: the
// leaves after it still run, and the case fails at its end, its report
// naming each failed leaf by its path (`outer / inner`).

#include <source_location>
#include <string_view>

#include "harness/detail/macro_arguments.hpp"

namespace harness::detail {

class section_tracker;

// Enters a section for its lifetime when this run of the body goes through
// it. On a thread that runs no case body (a harness::thread, say) nothing
// tracks runs, and every section is entered.
class section_guard {
public:
    section_guard(std::string_view name, const std::source_location& where);
    // The section `prefix` + `name`: a scenario's step ("Given: a list").
    section_guard(std::string_view prefix, std::string_view name, const std::source_location& where);
    ~section_guard();
    section_guard(const section_guard&) = delete;
    section_guard& operator=(const section_guard&) = delete;

    explicit operator bool() const noexcept { return entered_; }

private:
    section_tracker* tracker_ = nullptr;  // null when untracked
    bool entered_ = false;
};

}  // namespace harness::detail

// HARNESS_SECTION("name") { ... }: a section of the case body, nestable.
// The name may be any text (a std::string too); within one enclosing
// section, two sections are the same when their names and positions are.
#define HARNESS_SECTION(...) HARNESS_DETAIL_SECTION(HARNESS_DETAIL_CONCAT(harness_section_, __COUNTER__), __VA_ARGS__)
#define HARNESS_DETAIL_SECTION(guard, ...)                                                                             \
    if (const ::harness::detail::section_guard guard{__VA_ARGS__, ::std::source_location::current()}; guard)

// The steps of a HARNESS_SCENARIO (harness/case.hpp): sections named for
// what they tell, "Given: ...", "When: ...", "Then: ...", which nest as
// sections do:
//     HARNESS_SCENARIO("a list is sorted") {
//         HARNESS_GIVEN("three numbers") { std::vector v{3, 1, 2};
//             HARNESS_WHEN("sorted") { std::sort(v.begin(), v.end());
//                 HARNESS_THEN("they ascend") { HARNESS_REQUIRE(std::is_sorted(v.begin(), v.end())); } } }
//     }
// reports a failure in section `Given: three numbers / When: sorted / Then: they ascend`.
#define HARNESS_GIVEN(...) HARNESS_DETAIL_STEP("Given: ", __VA_ARGS__)
#define HARNESS_AND_GIVEN(...) HARNESS_DETAIL_STEP("And given: ", __VA_ARGS__)
#define HARNESS_WHEN(...) HARNESS_DETAIL_STEP("When: ", __VA_ARGS__)
#define HARNESS_AND_WHEN(...) HARNESS_DETAIL_STEP("And when: ", __VA_ARGS__)
#define HARNESS_THEN(...) HARNESS_DETAIL_STEP("Then: ", __VA_ARGS__)
#define HARNESS_AND_THEN(...) HARNESS_DETAIL_STEP("And then: ", __VA_ARGS__)
#define HARNESS_DETAIL_STEP(prefix, ...)                                                                               \
    HARNESS_DETAIL_SECTION(HARNESS_DETAIL_CONCAT(harness_section_, __COUNTER__), prefix, __VA_ARGS__)
