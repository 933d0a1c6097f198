#pragma once
// Running one case body on the calling thread and judging its outcome.

#include <cstddef>
#include <optional>
#include <string>

#include "harness/bench.hpp"
#include "results/captured_text.hpp"
#include "results/failure_point.hpp"
#include "harness/case.hpp"
#include "report/reporter.hpp"

namespace harness {

struct execution_settings {
    bool capture = true;
    bool measure_time = false;   // time limits are on
    bool measure_bench = false;  // --bench: benchmarks are measured
    std::size_t attempt = 1;     // which attempt at the case (retries)
};

struct case_execution {
    outcome_kind kind = outcome_kind::passed;
    std::string message;  // failed_with_message only
    std::optional<seconds> exec_time;
    captured_text output;  // the captured output, the failure report included
    std::optional<bench_samples> bench;
    std::optional<failure_point> first_failure;  // of a body that failed
};

// Calls the case's body (or benchmark), writes the failure report of a
// failed body into the captured output (or to standard error when capture
// is off), and applies the case's expected-failure mode.
case_execution execute_case(const case_descriptor& descriptor, const execution_settings& settings);

}  // namespace harness
