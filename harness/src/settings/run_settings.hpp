#pragma once
// The settings pass: the command line, the environment and the suite's own
// settings become the one run configuration. Every variable the harness
// reads is read here (or by the readers this pass calls), once; nothing
// after it looks at the environment.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "settings/config.hpp"
#include "settings/configure.hpp"
#include "harness/main.hpp"

namespace harness {

// What the harness needs to tell of its own failure, read before anything
// else, so that it holds whether or not the rest could be read.
struct failure_reporting {
    // Failure reports carry a backtrace.
    bool backtraces = false;
    // Where a test runner wants to learn that the cases never ran.
    std::optional<std::filesystem::path> infrastructure_failure_file;
};

struct run_settings {
    failure_reporting reporting;
    // The run configuration, or why there is none.
    configure_result configured;
};

// `arguments` are those after the program name. For every setting a
// variable can set, a variable that is set wins over `suite`'s field, and
// an option over both. The first malformed value, in the order of the
// reads, is the failure; a listing leaves the settings of a run (threads,
// limits, processes, reports for CI) unread.
run_settings read_run_settings(std::span<const std::string> arguments, const environment_view& environment,
                               const main_settings& suite);

}  // namespace harness
