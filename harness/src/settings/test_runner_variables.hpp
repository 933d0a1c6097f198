#pragma once
// Reading what a test runner that drives the suite from outside (Bazel, and
// the tools that speak its protocol) asks of the run through its variables.

#include <filesystem>
#include <optional>
#include <variant>

#include "settings/config.hpp"
#include "settings/configure.hpp"
#include "harness/main.hpp"

namespace harness {

// The protocol's variables, or a failure naming the variable when the shard
// pair is malformed or inconsistent: running every case in every shard
// would pass for a sharded run while doing the work N times over. Text
// values are read through `text`, files through `raw` (valid text or not).
std::variant<test_runner_protocol, harness_failure> read_test_runner_protocol(const environment_view& text,
                                                                              const environment_view& raw);

// TEST_INFRASTRUCTURE_FAILURE_FILE, read apart from the rest: it is wanted
// exactly when the rest (or anything else) kept the run from starting.
std::optional<std::filesystem::path> infrastructure_failure_file(const environment_view& raw);

}  // namespace harness
