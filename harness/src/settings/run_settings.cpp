#include "settings/run_settings.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "platform/thread.hpp"
#include "settings/rerun_variables.hpp"
#include "settings/test_runner_variables.hpp"
#include "settings/variable_values.hpp"

namespace harness {

namespace {

// `text` reads the variables that hold text, `raw` those that name a file.
configure_result configured(std::span<const std::string> arguments, const environment_view& text,
                            const environment_view& raw, const main_settings& suite) {
    auto built = build_run_config(arguments, text);
    auto* config = std::get_if<run_config>(&built);
    if (config == nullptr) return built;
    if (auto failure = read_rerun_variables(text, raw, suite, *config)) return std::move(*failure);
    auto protocol = read_test_runner_protocol(text, raw);
    if (auto* failure = std::get_if<harness_failure>(&protocol)) return std::move(*failure);
    config->test_runner = std::move(std::get<test_runner_protocol>(protocol));
    config->fail_fast = config->fail_fast || config->test_runner.fail_fast;
    if (config->list_only) return built;

    if (!config->thread_count) {
        auto from_variable = thread_count_from_environment(text);
        if (auto* failure = std::get_if<harness_failure>(&from_variable)) return std::move(*failure);
        config->thread_count = std::get<std::optional<std::size_t>>(from_variable);
    }
    if (!config->thread_count) config->thread_count = std::max<std::size_t>(1, platform::available_processors());
    auto case_timeout = case_timeout_from_environment(text);
    if (auto* failure = std::get_if<harness_failure>(&case_timeout)) return std::move(*failure);
    config->case_timeout = std::get<std::optional<std::chrono::duration<double>>>(case_timeout);
    config->stack = stack_size_from_environment(text);
    config->fail_on_left_processes = fail_on_left_processes_from_environment(text);
    const auto per_case = text(variables::process_per_case);
    config->own_process = !config->force_in_process && (per_case ? *per_case != "0" : suite.process_per_case);
    config->github_actions = text(variables::github_actions) == std::optional<std::string>("true");
    if (auto workspace = path_variable(raw, variables::github_workspace); workspace && !workspace->empty())
        config->github_workspace = std::move(*workspace);
    if (auto root = path_variable(raw, variables::temporary_root); root && !root->empty())
        config->temporary_root = std::move(*root);
    return built;
}

}  // namespace

run_settings read_run_settings(std::span<const std::string> arguments, const environment_view& environment,
                               const main_settings& suite) {
    // A text value that is not valid Unicode counts as unset; a file's name
    // is taken as it is.
    const environment_view text = text_values_of(environment);
    run_settings settings;
    settings.reporting.backtraces = backtraces_from_environment(text);
    settings.reporting.infrastructure_failure_file = infrastructure_failure_file(environment);
    settings.configured = configured(arguments, text, environment, suite);
    return settings;
}

}  // namespace harness
