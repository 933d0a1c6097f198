#pragma once
// The library's side of a failed check: stopping the case, or recording the
// failure and letting it go on.

#include <string>

#include "harness/case_failure.hpp"
#include "harness/checks.hpp"

namespace harness::detail {

// Throws case_failure for the check at `site`.
[[noreturn]] void fail_at(std::string message, check_site site);

// A failed check. Stopping throws case_failure. Going on reports the
// failure in the running case's output at once and fails the case when its
// body ends; on a thread that runs no case nothing could keep the failure,
// so there it throws too.
void check_failed(on_failure mode, std::string message, check_site where);

}  // namespace harness::detail
