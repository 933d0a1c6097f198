// How the harness runs a case body that does more than stop at its first
// failure: checks that let it go on, sections run leaf by leaf, a catch-all
// of the body's own, and typed cases, each through an in-process run.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "harness/case.hpp"
#include "harness/case_failure.hpp"
#include "harness/checks.hpp"
#include "harness/diagnostic.hpp"
#include "harness/main.hpp"
#include "entry/registered_cases.hpp"
#include "harness/section.hpp"
#include "run_in_process.hpp"

namespace {

using harness_test::run_cases;

// What the case bodies below went through, in order; one case runs at a
// time (--test-threads 1).
std::vector<std::string> trail;

// The reports of failures in a run's output, in order: "LINE: MESSAGE'S
// FIRST LINE" for each.
std::vector<std::string> reported_failures(const std::string& out) {
    std::vector<std::string> found;
    // A failure's location begins with this file's name and a colon, so renaming the file means
    // changing this string too.
    const std::string marker = "body_runs_test.cpp:";
    for (auto at = out.find(marker); at != std::string::npos; at = out.find(marker, at + 1)) {
        // For "body_runs_test.cpp:40:5" this finds the colon after 40. The line number lies
        // between the marker and that colon, and the message starts on the line after the
        // location.
        const auto line_end = out.find(':', at + marker.size());
        const auto message = out.find('\n', at) + 1;
        found.push_back(out.substr(at + marker.size(), line_end - at - marker.size()) + ": " +
                        out.substr(message, out.find('\n', message) - message));
    }
    return found;
}

// The first check stands exactly two lines below this one, and the test adds 2 to reach it. A line
// inserted in between would shift the expected numbers.
const int line_before_three_checks = __LINE__;
HARNESS_CASE(three_checks_fail_and_the_body_goes_on) {
    HARNESS_CHECK(1 + 1 == 3);
    // The right vector is parenthesised to protect its comma and the left one is not. The report
    // is expected to quote both as written, including the parentheses.
    HARNESS_CHECK_EQUAL(std::vector<int>{1, 2}, (std::vector<int>{1, 3}));
    // Both exception types derive from std::logic_error but not from each other, so the thrown one
    // does not match the expected one.
    HARNESS_CHECK_THROWS_AS(throw std::out_of_range("no such entry"), std::invalid_argument);
    // Reached only if none of the three failures stopped the body.
    trail.push_back("end of body");
}

TEST(body_runs, failed_checks_that_go_on_are_listed_in_order_and_fail_the_case) {
    // The trail is shared by the tests of this file, so each test that reads it empties it before
    // its run.
    trail.clear();
    const auto result = run_cases({&three_checks_fail_and_the_body_goes_on_case}, {"--test-threads", "1"});
    // A run with a failed case returns 101; one whose cases all pass returns 0.
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(trail, std::vector<std::string>{"end of body"});
    const int first = line_before_three_checks + 2;
    EXPECT_EQ(reported_failures(result.out),
              (std::vector<std::string>{
                  std::to_string(first) + ": assertion failed: 1 + 1 == 3",
                  std::to_string(first + 1) + ": assertion `left == right` failed",
                  std::to_string(first + 2) +
                      ": expected `throw std::out_of_range(\"no such entry\")` to throw std::invalid_argument, but it "
                      "threw std::out_of_range: \"no such entry\"",
              }))
        << result.out;
    EXPECT_NE(result.out.find(" right: [1, 3]\n  left expression: std::vector<int>{1, 2}\n"
                              " right expression: (std::vector<int>{1, 3})\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("test three_checks_fail_and_the_body_goes_on ... FAILED"), std::string::npos);
}

// The body runs again from its top for each section, entering one leaf per run, which is why
// "setup" is recorded three times.
HARNESS_CASE(first_leaf_fails_before_two_passing_siblings) {
    trail.push_back("setup");
    HARNESS_SECTION("first") {
        trail.push_back("first");
        HARNESS_REQUIRE_EQUAL(1, 2);
        // Must not show up in the trail: the failed HARNESS_REQUIRE_EQUAL leaves the body by an
        // exception.
        trail.push_back("after the failure");
    }
    HARNESS_SECTION("second") {
        trail.push_back("second");
    }
    HARNESS_SECTION("third") {
        trail.push_back("third");
    }
}

TEST(body_runs, a_failed_leaf_stops_its_own_run_only_and_is_named) {
    trail.clear();
    const auto result = run_cases({&first_leaf_fails_before_two_passing_siblings_case}, {"--test-threads", "1"});
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(trail, (std::vector<std::string>{"setup", "first", "setup", "second", "setup", "third"}));
    const auto failures = reported_failures(result.out);
    ASSERT_EQ(failures.size(), 1u) << result.out;
    EXPECT_NE(failures[0].find(": in section `first`: assertion `left == right` failed"), std::string::npos)
        << failures[0];
    EXPECT_NE(result.out.find("test first_leaf_fails_before_two_passing_siblings ... FAILED"), std::string::npos);
    // The three runs of the body still count as one case, failed because one of its leaves failed.
    EXPECT_NE(result.out.find("0 passed; 1 failed"), std::string::npos) << result.out;
}

HARNESS_CASE(nested_sections_run_leaf_by_leaf) {
    trail.push_back("setup");
    HARNESS_SECTION("outer") {
        HARNESS_SECTION("a") {
            trail.push_back("outer / a");
        }
        HARNESS_SECTION("b") {
            trail.push_back("outer / b");
            // Lets the body go on into deep, and fails again whenever b is entered, so it is
            // reported once per run that passes through b.
            HARNESS_CHECK(false, "b goes on");
            HARNESS_SECTION("deep") {
                trail.push_back("outer / b / deep");
                // Leaves the whole body, so the run that enters deep records no "teardown".
                throw std::runtime_error("deep threw");
            }
        }
        // The name may be a string built on the spot as well as a literal.
        HARNESS_SECTION(std::string("c")) {
            trail.push_back("outer / c");
        }
    }
    HARNESS_SECTION("other") {
        trail.push_back("other");
    }
    trail.push_back("teardown");
}

TEST(body_runs, nested_sections_run_once_per_leaf_with_the_code_around_them_each_time) {
    trail.clear();
    const auto result = run_cases({&nested_sections_run_leaf_by_leaf_case}, {"--test-threads", "1"});
    EXPECT_EQ(result.status, 101);
    // The failure inside deep ends that run; its outer sections still
    // finish their other sections in later runs.
    EXPECT_EQ(trail, (std::vector<std::string>{"setup", "outer / a", "teardown",          //
                                               "setup", "outer / b", "outer / b / deep",  //
                                               "setup", "outer / b", "teardown",          //
                                               "setup", "outer / c", "teardown",          //
                                               "setup", "other", "teardown"}));
    const auto failures = reported_failures(result.out);
    // Two runs enter b. The first reports b's check and then the exception from deep; the second
    // finds deep already done, reports b's check again and reaches the end.
    ASSERT_EQ(failures.size(), 3u) << result.out;
    EXPECT_NE(failures[0].find(": in section `outer / b`: b goes on"), std::string::npos) << failures[0];
    EXPECT_NE(failures[1].find(": in section `outer / b / deep`: uncaught exception of type std::runtime_error: "
                               "deep threw"),
              std::string::npos)
        << failures[1];
    EXPECT_NE(failures[2].find(": in section `outer / b`: b goes on"), std::string::npos) << failures[2];
}

// One section statement, three names: a section is its name as well as
// its position, so each name is a leaf of its own.
HARNESS_CASE(sections_named_in_a_loop) {
    trail.push_back("setup");
    // The first run enters x and passes over y and z, the second enters y, the third z. Told apart
    // by position alone, the three would be one section and only x would run.
    for (const char* name : {"x", "y", "z"}) {
        HARNESS_SECTION(name) {
            trail.push_back(name);
        }
    }
}

TEST(body_runs, sections_named_in_a_loop_each_run_once) {
    trail.clear();
    const auto result = run_cases({&sections_named_in_a_loop_case}, {"--test-threads", "1"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(trail, (std::vector<std::string>{"setup", "x", "setup", "y", "setup", "z"}));
}

// Set by the first two cases below and cleared once at the start of their test. The case that
// rethrows has to run first, since the swallowing one leaves it true.
bool swallowed = false;
HARNESS_CASE(catch_all_lets_the_failure_through) {
    try {
        HARNESS_REQUIRE_EQUAL(1, 2);
    } catch (const harness::case_failure&) {
        // A failed HARNESS_REQUIRE_EQUAL travels as a case_failure, so passing it on here is what
        // lets the harness see it. The handler has to stand before the catch-all, which would
        // otherwise take it.
        throw;
    } catch (...) {
        swallowed = true;
    }
}
HARNESS_CASE(catch_all_swallows_the_failure) {
    try {
        // The exception is the only sign of this failure. Once the catch-all has taken it, the
        // body returns normally and the case passes, which the test expects as status 0.
        HARNESS_REQUIRE(false);
    } catch (...) {
        swallowed = true;
    }
}
HARNESS_CASE(catch_all_cannot_swallow_a_check_that_goes_on) {
    try {
        // Records its failure without throwing, so the catch-all below gets only the
        // runtime_error, and the case fails on the record.
        HARNESS_CHECK(false);
        throw std::runtime_error("the body's own");
    } catch (...) {}
}

TEST(body_runs, a_catch_all_of_the_body_keeps_a_failure_only_when_it_lets_it_through_first) {
    swallowed = false;
    const auto through = run_cases({&catch_all_lets_the_failure_through_case}, {"--test-threads", "1"});
    EXPECT_EQ(through.status, 101);
    EXPECT_FALSE(swallowed);
    EXPECT_NE(through.out.find("assertion `left == right` failed\n  left: 1\n right: 2\n"), std::string::npos)
        << through.out;

    const auto swallowing = run_cases({&catch_all_swallows_the_failure_case}, {"--test-threads", "1"});
    EXPECT_EQ(swallowing.status, 0) << swallowing.out;
    EXPECT_TRUE(swallowed);

    const auto recorded = run_cases({&catch_all_cannot_swallow_a_check_that_goes_on_case}, {"--test-threads", "1"});
    EXPECT_EQ(recorded.status, 101);
    EXPECT_NE(recorded.out.find("assertion failed: false\n"), std::string::npos) << recorded.out;
}

// The comma inside the map type splits the macro's arguments, yet the type has to come out as one:
// the listing below expects its name whole.
HARNESS_TYPED_CASE(holds_a_default_value, T, int, std::string, std::map<int, std::vector<int>>) {
    // Leaves a mark that tells the types apart: for std::string, an empty string shown as two
    // quotes.
    trail.push_back(harness::diagnostic(T{}));
    HARNESS_REQUIRE(T{} == T{});
}
// Fails for long long on purpose, as that type has at least 64 bits, so that one case of a typed
// pair fails beside a passing one.
HARNESS_TYPED_CASE(fits_in_two_bytes, T, short, long long) {
    HARNESS_REQUIRE(sizeof(T) <= 2, "{} bytes", sizeof(T));
}

// Each type has a descriptor of its own, picked by template argument, and a run sees only the
// descriptors its table lists.
const harness::case_descriptor* const typed_table[] = {
    &holds_a_default_value_case<int>, &holds_a_default_value_case<std::string>,
    &holds_a_default_value_case<std::map<int, std::vector<int>>>, &fits_in_two_bytes_case<short>,
    &fits_in_two_bytes_case<long long>};

TEST(body_runs, a_typed_case_is_one_case_per_type_each_named_and_run_alone) {
    const auto listed = run_cases({std::begin(typed_table), std::end(typed_table)}, {"--list"});
    EXPECT_EQ(listed.out, "holds_a_default_value<int>: test\n"
                          "holds_a_default_value<std::string>: test\n"
                          "holds_a_default_value<std::map<int, std::vector<int>>>: test\n"
                          "fits_in_two_bytes<short>: test\n"
                          "fits_in_two_bytes<long long>: test\n"
                          "\n5 tests, 0 benchmarks\n");

    trail.clear();
    // --exact needs the full name including the type. One of the five cases matches, hence the 4
    // filtered out.
    const auto one =
        run_cases({std::begin(typed_table), std::end(typed_table)}, {"--exact", "holds_a_default_value<std::string>"});
    EXPECT_EQ(one.status, 0) << one.out;
    EXPECT_EQ(trail, std::vector<std::string>{"\"\""});
    EXPECT_NE(one.out.find("1 passed; 0 failed; 0 ignored; 0 measured; 4 filtered out"), std::string::npos) << one.out;

    // Without --exact the word matches as part of a name and selects both fits_in_two_bytes cases;
    // the failure of one must not touch the other's result.
    const auto failing =
        run_cases({std::begin(typed_table), std::end(typed_table)}, {"fits_in", "--test-threads", "1"});
    EXPECT_EQ(failing.status, 101);
    EXPECT_NE(failing.out.find("test fits_in_two_bytes<long long> ... FAILED"), std::string::npos) << failing.out;
    EXPECT_NE(failing.out.find("thread 'fits_in_two_bytes<long long>' ("), std::string::npos) << failing.out;
    EXPECT_NE(failing.out.find("test fits_in_two_bytes<short> ... ok"), std::string::npos) << failing.out;
}

TEST(body_runs, typed_cases_register_each_of_their_types) {
    const harness::case_descriptor* const without_one[] = {&holds_a_default_value_case<int>};
    // Checks the table against the cases defined in this program and returns its findings as text.
    // With only the int case listed, the other types of the same typed case must be named, and the
    // listed one must not.
    const auto problems = harness::detail::case_table_problems(without_one);
    EXPECT_NE(problems.find("the case `holds_a_default_value<std::string>` defined at "), std::string::npos)
        << problems;
    EXPECT_NE(problems.find("the case `fits_in_two_bytes<long long>` defined at "), std::string::npos) << problems;
    EXPECT_EQ(problems.find("`holds_a_default_value<int>`"), std::string::npos) << problems;
}

// Where a listing, an editor or a CI annotation points for a typed case:
// at its name in the macro call, for each of its types alike, spanning the
// name as written (not the name shown with its type).
constexpr unsigned placed_typed_case_line = __LINE__ + 1;
HARNESS_TYPED_CASE(placed_at_its_name, T, int, std::pair<int, long>) {}

TEST(body_runs, a_typed_case_is_placed_at_its_name_for_every_type) {
    const auto listed =
        run_cases({&placed_at_its_name_case<int>, &placed_at_its_name_case<std::pair<int, long>>},
                  {"-Z", "unstable-options", "--format", "json", "--list"}, {{"HARNESS_UNSTABLE", "1"}});
    ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
    // "HARNESS_TYPED_CASE(" takes the first 19 columns.
    const std::string line = std::to_string(placed_typed_case_line);
    // The name starts at column 20 and has 18 characters, so the end column, 38, is one past its
    // last character. The length of the type does not enter into it.
    const std::string position = R"("start_line": )" + line + R"(, "start_col": 20, "end_line": )" + line +
                                 R"(, "end_col": 38 })";
    for (const std::string name : {"placed_at_its_name<int>", "placed_at_its_name<std::pair<int, long>>"}) {
        // The closing quote is part of the search, so only a complete name matches.
        const auto at = listed.out.find(R"("name": ")" + name + "\"");
        ASSERT_NE(at, std::string::npos) << name << "\n" << listed.out;
        // Each event takes one line of the output, so cutting at the newline keeps the position
        // check within this case's own event.
        const std::string event = listed.out.substr(at, listed.out.find('\n', at) - at);
        EXPECT_TRUE(event.ends_with(position)) << event;
    }
}

}  // namespace
