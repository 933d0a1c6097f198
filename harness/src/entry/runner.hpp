#pragma once
// The harness core with the knobs that only its own tests turn.

#include <chrono>
#include <iosfwd>
#include <span>
#include <string>

#include "harness/run.hpp"

namespace harness {

struct run_tuning {
    // The long-running notice is due after this long; a test shortens it to
    // see the notice without waiting a minute.
    std::chrono::steady_clock::duration long_running_after = std::chrono::seconds(60);
};

int run_tuned(case_table table, std::span<const std::string> arguments, const environment_view& environment,
              std::ostream& out, std::ostream& err, const run_tuning& tuning,
              const main_settings& settings = main_settings{});

}  // namespace harness
