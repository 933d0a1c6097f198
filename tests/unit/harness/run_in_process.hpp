#pragma once
// Runs a table of cases through the harness inside the test's process,
// with the environment it reads given as a map, and keeps what it wrote.

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/run.hpp"
#include "entry/runner.hpp"

namespace harness_test {

inline harness::environment_view environment_of(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(std::string(name));
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

struct run_output {
    int status;
    std::string out;
    std::string err;
};

inline run_output run_cases(std::vector<const harness::case_descriptor*> table, std::vector<std::string> arguments,
                            std::map<std::string, std::string> variables = {}, harness::run_tuning tuning = {}) {
    arguments.insert(arguments.begin(), "suite");
    std::ostringstream out, err;
    const int status = harness::run_tuned(table, arguments, environment_of(std::move(variables)), out, err, tuning);
    return {status, out.str(), err.str()};
}

}  // namespace harness_test
