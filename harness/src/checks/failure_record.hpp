#pragma once
// The failures of the case running on the calling thread, as they happen.

#include <string>
#include <vector>

#include "execution/case_context.hpp"
#include "results/failure_report.hpp"

namespace harness {

// A failure of the running case, fatal or not: named with the path of
// sections its run took, written at once to the case's output as a failure
// report (to standard error when capture is off), and kept so that the case
// fails when its body ends.
void record_failure(detail::case_context& context, std::string message, const source_position& where,
                    const std::vector<std::string>& backtrace);

}  // namespace harness
