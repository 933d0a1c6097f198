#pragma once
// The variables that ask for retries, repeats and reruns of what failed:
// read into the run configuration after the command line, each malformed
// one refused like the other variables.

#include <optional>

#include "settings/config.hpp"
#include "settings/configure.hpp"
#include "harness/run.hpp"

namespace harness {

// Fills `config`'s retries, repeat and rerun file from the environment;
// the failure of the first malformed value, or none.
std::optional<harness_failure> read_rerun_variables(const environment_view& environment, run_config& config);

}  // namespace harness
