// Any argument list and environment ends in a run configuration, the help
// screen, or one of the harness's fixed messages: never anything else, never a
// crash. A configuration holds nothing the command line could not ask for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/configure.hpp"
#include "settings/config.hpp"
#include "harness_messages.hpp"
#include "settings/help.hpp"
#include "settings/options.hpp"
#include "support/fuzz_input.hpp"
#include "support/property.hpp"

namespace {

namespace variables = harness::variables;

// The variables the command line's steps read. The first field's first byte
// says which are set; their values are the next fields, in this order.
constexpr std::array<std::string_view, 8> fuzzed_variables = {
    variables::unstable_override, variables::shuffle,          variables::shuffle_seed, variables::time_unit,
    variables::time_integration,  variables::time_doc_example, variables::no_capture,   variables::test_threads,
};

// One decoded input. The two members are all that the checks below know of a run, so evidence and
// lookups both come from here.
struct fuzz_run {
    // Slot i belongs to fuzzed_variables[i]. An empty optional means the variable is unset, which
    // differs from one set to an empty string.
    std::array<std::optional<std::string>, fuzzed_variables.size()> environment;
    std::vector<std::string> arguments;  // after the program name
};

// Splits the input into fields and deals them out in order: mask, values of the set variables,
// arguments. With fields "\x05", "a", "b", "c" the mask is 5, bits 0 and 2, so environment[0] is
// "a", environment[2] is "b" and the arguments are {"c"}.
fuzz_run decode(const std::uint8_t* data, std::size_t size) {
    const auto fields = fuzz::split_fields(data, size);
    fuzz_run run;
    if (fields.empty()) return run;
    // An empty first field sets no variable, and all later fields become arguments. Bytes after
    // the first in this field are ignored.
    const unsigned mask = fields[0].empty() ? 0u : static_cast<unsigned char>(fields[0][0]);
    std::size_t next = 1;
    for (std::size_t i = 0; i < fuzzed_variables.size(); ++i) {
        if ((mask & (1u << i)) == 0) continue;
        // A set bit with no field left gives a variable that is set but empty, so short inputs
        // reach that case too.
        run.environment[i] = next < fields.size() ? fields[next++] : std::string();
    }
    if (next < fields.size()) run.arguments.assign(fields.begin() + static_cast<std::ptrdiff_t>(next), fields.end());
    return run;
}

// libFuzzer calls the target on one thread, so the messages' lookup of a
// variable may read the current run through a plain pointer.
const fuzz_run* current = nullptr;

// Names outside the table count as unset and the real process environment is not consulted, so a
// run depends on its input alone. `current` must point at a run before the first call.
std::optional<std::string> lookup(std::string_view name) {
    for (std::size_t i = 0; i < fuzzed_variables.size(); ++i)
        if (fuzzed_variables[i] == name) return current->environment[i];
    return std::nullopt;
}

// Unset and set-but-empty look the same here. The view points into the current run's string, so it
// must not outlive that run.
std::string_view value_or_empty(std::string_view name) {
    for (std::size_t i = 0; i < fuzzed_variables.size(); ++i)
        if (fuzzed_variables[i] == name && current->environment[i]) return *current->environment[i];
    return {};
}

// Gives for example "NAME=<value> -- <first> <second>". The brackets make empty values and spaces
// visible; unset variables are left out.
std::string shown(const fuzz_run& run) {
    std::string text;
    for (std::size_t i = 0; i < fuzzed_variables.size(); ++i)
        if (run.environment[i]) text += std::string(fuzzed_variables[i]) + "=<" + *run.environment[i] + "> ";
    text += "--";
    for (const auto& argument : run.arguments) text += " <" + argument + ">";
    return text;
}

bool is_an_argument(const std::string& text, const fuzz_run& run) {
    for (const auto& argument : run.arguments)
        if (argument == text) return true;
    return false;
}

// "--skip=FILTER" holds its value inside the argument.
bool is_part_of_an_argument(const std::string& text, const fuzz_run& run) {
    // A substring search: "abc" is found inside "--skip=abc". An empty text matches as soon as
    // there is one argument, and nothing matches when there are none.
    for (const auto& argument : run.arguments)
        if (argument.find(text) != std::string::npos) return true;
    return false;
}

// The properties are mostly implications written as `!a || b`. `lookup` reads through `current`
// rather than `run`, so the caller must have pointed `current` at this same run.
void check_config(const harness::run_config& config, const fuzz_run& run) {
    const auto evidence = [&] { return shown(run); };
    // Only the presence of the variable is asked for; an empty value satisfies the check as well.
    const bool unstable_present = lookup(variables::unstable_override).has_value();
    fuzz::require_property(!config.unstable_allowed || unstable_present, "unstable options without the override",
                           evidence);
    const bool uses_unstable = config.shuffle || config.shuffle_seed || config.time || config.fail_fast ||
                               config.force_in_process || config.exclude_should_fail ||
                               config.format == harness::output_format::json ||
                               config.format == harness::output_format::junit;
    // Together with the check above this forms a chain: an unstable feature needs
    // unstable_allowed, which in turn needs the override variable.
    fuzz::require_property(!uses_unstable || config.unstable_allowed, "an unstable feature without -Z", evidence);
    fuzz::require_property(!config.thread_count || *config.thread_count > 0, "zero threads", evidence);
    fuzz::require_property(config.run_cases || config.run_benchmarks, "a run that runs nothing", evidence);
    if (config.time) {
        // Equal warn and critical times pass.
        for (const auto* threshold : {&config.time->unit, &config.time->integration, &config.time->doc_example})
            fuzz::require_property(threshold->warn <= threshold->critical, "warn time above critical time", evidence);
    }
    // Catches duplicates that the membership checks below would let through: the single argument
    // "a" turned into the filters "a" and "a" passes is_an_argument twice, but fails here as 2 >
    // 1.
    fuzz::require_property(config.filters.size() + config.skip_filters.size() <= run.arguments.size(),
                           "more filters than arguments", evidence);
    for (const auto& filter : config.filters)
        fuzz::require_property(is_an_argument(filter, run), "a filter that is no argument", evidence);
    for (const auto& skip : config.skip_filters)
        fuzz::require_property(is_part_of_an_argument(skip, run), "a skip filter nobody wrote", evidence);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz_run run = decode(data, size);
    // Must come before the calls below, since `lookup` and `value_or_empty` dereference it. It
    // points at a local, so it is valid only until this call returns; the next call sets it anew.
    current = &run;
    const harness::environment_view environment = lookup;
    const fuzz::message_inputs inputs{run.arguments, value_or_empty};
    const auto evidence = [&] { return shown(run); };

    const auto result = harness::build_run_config(run.arguments, environment);
    if (const auto* error = std::get_if<harness::command_line_error>(&result)) {
        // An empty verdict means the message was accepted; otherwise the verdict's text completes
        // the report.
        const std::string verdict = fuzz::judge_command_line_error(error->message, inputs);
        if (!verdict.empty())
            fuzz::property_broken("command-line error " + verdict, error->message + "\n  " + evidence());
    } else if (const auto* failure = std::get_if<harness::harness_failure>(&result)) {
        const std::string verdict = fuzz::judge_environment_failure(failure->message, inputs);
        if (!verdict.empty())
            fuzz::property_broken("environment failure " + verdict, failure->message + "\n  " + evidence());
    } else if (std::holds_alternative<harness::help_requested>(result)) {
        // Help wins over everything but a syntax error.
        const auto parsed = harness::parse_arguments(run.arguments);
        // The result carries no options to inspect here, so the arguments are parsed again. The
        // alternative is tested first because std::get throws on the wrong one.
        fuzz::require_property(std::holds_alternative<harness::parsed_arguments>(parsed) &&
                                   std::get<harness::parsed_arguments>(parsed).has(harness::option_id::help),
                               "help screen without a help option", evidence);
        // Any text may be the program name; the first argument serves as one.
        const std::string program = run.arguments.empty() ? std::string("...") : run.arguments[0];
        const std::string screen = harness::help_screen(program);
        fuzz::require_property(screen.starts_with("Usage: " + program + " [OPTIONS] [FILTERS...]\n\nOptions:\n") &&
                                   screen.ends_with("\n"),
                               "a help screen of another shape", evidence);
    } else {
        // std::get throws if the result is some alternative that no branch above named.
        check_config(std::get<harness::run_config>(result), run);
    }

    // The thread count is read from the environment when the run starts.
    const auto threads = harness::thread_count_from_environment(environment);
    // Checked whatever the command line gave, even after an error.
    if (const auto* failure = std::get_if<harness::harness_failure>(&threads)) {
        const std::string verdict = fuzz::judge_environment_failure(failure->message, inputs);
        if (!verdict.empty()) fuzz::property_broken("thread-count failure " + verdict, failure->message);
    } else if (const auto& count = std::get<std::optional<std::size_t>>(threads)) {
        // Reached only when the optional holds a count.
        fuzz::require_property(*count > 0, "zero threads from the environment", evidence);
    }
    return 0;
}
