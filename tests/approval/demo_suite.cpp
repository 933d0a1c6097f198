// Moving a line here moves the source positions that tests/approval/expected
// pins: afterwards rewrite those files (see CMakeLists.txt) and check that the
// diff holds nothing but shifted positions.
//
// A small suite on the harness whose reports the approval tests pin down:
// cases that pass, fail each kind of check, write output, are ignored with
// and without a reason, run long, must fail, and one benchmark.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "harness/bench.hpp"
#include "harness/case.hpp"
#include "harness/short_names.hpp"
#include "harness/main.hpp"
#include "harness/print.hpp"
#include "platform/environment.hpp"

extern const harness::case_descriptor adds_numbers_case;
extern const harness::case_descriptor compares_exit_code_case;
extern const harness::case_descriptor compares_texts_case;
extern const harness::case_descriptor ignored_with_reason_case;
extern const harness::case_descriptor ignored_without_reason_case;
extern const harness::case_descriptor must_be_present_value_case;
extern const harness::case_descriptor must_fail_with_message_case;
extern const harness::case_descriptor must_succeed_step_case;
extern const harness::case_descriptor requires_condition_case;
extern const harness::case_descriptor runs_long_case;
extern const harness::case_descriptor sums_vector_case;
extern const harness::case_descriptor throws_exception_case;
extern const harness::case_descriptor writes_output_case;

// Ascending by name, as the harness expects its table.
static const harness::case_descriptor* const demo_cases[] = {
    &adds_numbers_case,        &compares_exit_code_case,    &compares_texts_case,
    &ignored_with_reason_case, &ignored_without_reason_case, &must_be_present_value_case,
    &must_fail_with_message_case, &must_succeed_step_case,  &requires_condition_case,
    &runs_long_case,           &sums_vector_case,           &throws_exception_case,
    &writes_output_case,
};

int main(int argc, char** argv) {
    harness::test_main_static(demo_cases, argc, argv);
    return 0;
}

HARNESS_CASE(adds_numbers) { require_equal(2 + 2, 4); }

HARNESS_CASE(requires_condition) {
    const int exit_code = 1;
    require(exit_code == 0);
}

HARNESS_CASE(compares_exit_code) {
    const int code = 1;
    require_equal(code, 0);
}

HARNESS_CASE(compares_texts) {
    const std::optional<std::string> first = "tab\there \"quoted\"";
    require_not_equal(first, std::optional<std::string>("tab\there \"quoted\""), "texts for {} must differ", "demo");
}

HARNESS_CASE(must_succeed_step) {
    must_succeed_with("reading the demo directory", std::filesystem::directory_iterator("no such directory"));
    // On one line: a check spread over lines is placed at its first by GCC, at its last by clang.
}

HARNESS_CASE(must_be_present_value) {
    const std::optional<int> nothing;
    const int value = must_be_present(nothing);
    std::cout << value << "\n";
}

HARNESS_SHOULD_FAIL(must_fail_with_message, "left == right") { require_equal(1, 2); }

HARNESS_CASE(throws_exception) { throw std::runtime_error("boom"); }

HARNESS_CASE(writes_output) {
    std::cout << "to stdout, first\n";
    std::cerr << "to stderr, second\n";
    harness::print("through print, third\n");
    std::cout << "to stdout, last" << std::endl;
}

HARNESS_IGNORED_CASE(ignored_with_reason, "needs a network") {}

HARNESS_IGNORED_CASE(ignored_without_reason) {}

// Sleeps for DEMO_SLOW_MS milliseconds (default 0): with 61000 and several
// threads it shows the long-running notice.
HARNESS_CASE(runs_long) {
    const auto slow = platform::get_environment("DEMO_SLOW_MS");
    const long milliseconds = slow ? std::strtol(slow->c_str(), nullptr, 10) : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

HARNESS_BENCH(sums_vector)(harness::bench_timer& timer) {
    timer.iter([] {
        long total = 0;
        for (int i = 0; i < 1000; ++i) total += i;
        return total;
    });
}
