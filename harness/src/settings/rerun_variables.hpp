#pragma once
// The variables that ask for retries, repeats and reruns of what failed:
// read into the run configuration with the rest of the settings, each
// malformed one refused like the other variables.

#include <optional>

#include "settings/config.hpp"
#include "settings/configure.hpp"
#include "harness/run.hpp"

namespace harness {

// Fills `config`'s retries, repeat and rerun file: a variable that is set
// wins over what `suite` asks for. Text values are read through `text`,
// the file through `raw` (valid text or not). The failure of the first
// malformed value, or none.
std::optional<harness_failure> read_rerun_variables(const environment_view& text, const environment_view& raw,
                                                   const main_settings& suite, run_config& config);

}  // namespace harness
