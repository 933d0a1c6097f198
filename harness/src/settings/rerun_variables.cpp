#include "settings/rerun_variables.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "settings/number_parse.hpp"
#include "settings/variable_values.hpp"

namespace harness {

namespace {

// A whole number small enough to count with: a case retried or a selection
// repeated more often than this is a typo, not a plan. The refusal names
// the bound, since the value refused may be a whole number all the same.
constexpr std::uint64_t most_rounds = 1'000'000'000;

std::optional<std::size_t> count_of(std::string_view text, std::uint64_t least) {
    const auto parsed = parse_unsigned(text);
    const auto* number = std::get_if<std::uint64_t>(&parsed);
    if (number == nullptr || *number < least || *number > most_rounds) return std::nullopt;
    return static_cast<std::size_t>(*number);
}

}  // namespace

std::optional<harness_failure> read_rerun_variables(const environment_view& text, const environment_view& raw,
                                                   const main_settings& suite, run_config& config) {
    // The suite's own asks, unless a variable below says otherwise.
    config.retries = suite.retries;
    if (suite.repeat_rounds > 1 || suite.repeat_until_fail)
        config.repeat = repeat_plan{std::max<std::size_t>(1, suite.repeat_rounds), suite.repeat_until_fail};
    if (const auto value = text(variables::retries)) {
        const auto count = count_of(*value, 0);
        if (!count)
            return harness_failure{std::string(variables::retries) + " is `" + *value +
                                       "`, should be a whole number up to " + std::to_string(most_rounds) + ".",
                                   std::source_location::current()};
        config.retries = *count;
    }
    if (const auto value = text(variables::repeat)) {
        constexpr std::string_view until_fail = "until-fail:";
        repeat_plan plan;
        std::string_view rounds = *value;
        if (rounds.starts_with(until_fail)) {
            plan.until_fail = true;
            rounds.remove_prefix(until_fail.size());
        }
        const auto count = count_of(rounds, 1);
        if (!count)
            return harness_failure{std::string(variables::repeat) + " is `" + *value +
                                       "`, should be a positive number up to " + std::to_string(most_rounds) +
                                       ", or until-fail:NUMBER.",
                                   std::source_location::current()};
        plan.rounds = *count;
        config.repeat = plan;
    }
    if (auto file = path_variable(raw, variables::rerun_failed)) {
        if (file->empty())
            return harness_failure{std::string(variables::rerun_failed) + " is empty, should name a report file.",
                                   std::source_location::current()};
        config.rerun_failed = std::move(*file);
    }
    return std::nullopt;
}

}  // namespace harness
