#pragma once
// A run the harness itself cannot carry on: a case thread it cannot start,
// a clock it cannot read, a rerun file it cannot use. Not a check's failure
// nor an invalid variable (settings/configure.hpp's harness_failure, a
// failure report of the main thread), so it is not reported at a position
// in the harness's own source: the run stops with one "error: " + message
// line on standard error and the failure status.

#include <string>

namespace harness {

struct harness_fault {
    // What failed and why; may go on with "note: " lines.
    std::string message;
};

}  // namespace harness
