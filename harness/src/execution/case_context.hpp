#pragma once
// What the harness knows about the case running on the calling thread.

#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/failure_point.hpp"

namespace harness {
class capped_output;
}

namespace harness::detail {

class section_tracker;

struct case_context {
    std::string_view name;                       // empty: not a case thread
    capped_output* capture = nullptr;            // the case's captured output, when capture is on
    std::vector<std::string> failure_backtrace;  // taken where a check failed
    // A failure of a harness::thread that was destroyed without a join: it
    // fails the case once the body returns.
    std::exception_ptr deferred_failure;
    // The messages of the case's failures so far, in order, each reported
    // as it happened: failed checks that let the case go on, and the
    // failure that ended each run of a body with sections.
    std::vector<std::string> failures;
    // The sections of the body while it runs; null otherwise.
    section_tracker* sections = nullptr;
    // The first of the failures, with its position.
    std::optional<failure_point> first_failure;
};

// The context of the case running on the calling thread, or null on a
// thread that runs no case (a helper thread a case started, the main
// thread between cases).
case_context* current_case() noexcept;

// Whether failure reports carry a backtrace; set by the runner from the
// backtrace variable before any case starts.
extern std::atomic<bool> backtraces_enabled;

}  // namespace harness::detail
