#pragma once
// What a case's own process hands back to the run: how the case ended,
// without its output (the run captures that from the process's streams
// itself). Written to a file by the child, read by the run once the child
// has exited.

#include <optional>
#include <string>
#include <string_view>

#include "harness/bench.hpp"
#include "report/reporter.hpp"

namespace harness {

struct case_result_record {
    // Any kind but cut_short: only the run cuts a case short.
    outcome_kind kind = outcome_kind::passed;
    std::string message;
    std::optional<seconds> exec_time;
    std::optional<bench_samples> bench;
    std::optional<failure_point> first_failure;
    // Failure reports the process's standard error could not take (the case
    // closed it): the run shows them after the output it captured.
    std::string unwritten;
};

// The record as a text that read_case_result_record gives back exactly.
// Times and samples must be finite.
std::string case_result_record_text(const case_result_record& record);

// The record a complete text describes, or none for anything else: a text
// cut short anywhere (a child that died while writing) or with any byte
// out of place.
std::optional<case_result_record> read_case_result_record(std::string_view text);

}  // namespace harness
