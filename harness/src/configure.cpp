/*
 * Turns the command line and environment variables into the settings of a run. build_run_config
 * parses the arguments first, settles whether unstable options are allowed, and then fills a
 * run_config option by option, returning at the first problem, so the order of its checks decides
 * which message is seen. Bad arguments come back as command_line_error and bad variables as
 * harness_failure. The functions after it each read one variable on their own and do not depend on
 * the config. Variables are reached only through the environment_view passed in.
 */
#include "settings/configure.hpp"

#include <exception>
#include <string>

#include "settings/number_parse.hpp"
#include "settings/options.hpp"

namespace harness {

namespace {

using enum option_id;

std::string nightly_flag(std::string_view name) {
    return "The \"" + std::string(name) + "\" flag is only accepted on the nightly compiler with -Z unstable-options";
}

// Reads one "WARN,CRITICAL" variable; unset keeps `fallback`.
std::variant<time_threshold, harness_failure> threshold_from(const environment_view& environment, std::string_view name,
                                                             time_threshold fallback) {
    // The views taken below point into this string, so it has to live until the function returns.
    const auto value = environment(name);
    if (!value) return fallback;
    // Splits at the first comma, so a second comma stays in the second text and goes to the number
    // parser with it.
    const auto comma = value->find(',');
    if (comma == std::string::npos)
        return harness_failure{"Duration variable " + std::string(name) +
                                   " expected to have 2 numbers separated by comma, but got " + *value,
                               std::source_location::current()};
    std::uint64_t parts[2] = {};
    const std::string_view texts[2] = {std::string_view(*value).substr(0, comma),
                                       std::string_view(*value).substr(comma + 1)};
    for (int i = 0; i < 2; ++i) {
        const auto parsed = parse_unsigned(texts[i]);
        if (std::holds_alternative<parse_failure>(parsed))
            return harness_failure{"Duration value in variable " + std::string(name) +
                                       " is expected to be a number, but got " + std::string(texts[i]),
                                   std::source_location::current()};
        parts[i] = std::get<std::uint64_t>(parsed);
    }
    // Equal limits are accepted: "500,500" passes, "1000,500" does not.
    if (parts[0] > parts[1])
        return harness_failure{"Test execution warn time should be less or equal to the critical time",
                               std::source_location::current()};
    // The numbers are milliseconds, so "500,1000" warns from half a second and is critical from
    // one second.
    return time_threshold{std::chrono::milliseconds(parts[0]), std::chrono::milliseconds(parts[1])};
}

// Only the exact text "0" switches a set variable off; "00" or "false" count as on. An unset one
// is off.
bool set_and_not_zero(const std::optional<std::string>& value) {
    return value && *value != "0";
}

// Zero and unparsable text both give nullopt, so callers cannot tell them apart and treat them
// alike.
std::optional<std::uint64_t> positive_number(const std::string& text) {
    const auto parsed = parse_unsigned(text);
    if (const auto* number = std::get_if<std::uint64_t>(&parsed); number && *number > 0) return *number;
    return std::nullopt;
}

}  // namespace

configure_result build_run_config(std::span<const std::string> arguments, const environment_view& environment) {
    const auto parsed_or_error = parse_arguments(arguments);
    if (const auto* error = std::get_if<syntax_error>(&parsed_or_error)) return command_line_error{error->message};
    // A reference into parsed_or_error, which must therefore stay alive for the whole function.
    const auto& parsed = std::get<parsed_arguments>(parsed_or_error);

    // Comes before the other options are judged, so help is given even beside a bad value or a
    // flag that is not allowed. A syntax error still wins over it.
    if (parsed.has(help)) return help_requested{};

    run_config config;
    if (parsed.has(unstable)) {
        // Only the presence of the variable counts here, not its value.
        if (!environment(variables::unstable_override))
            return command_line_error{"the option `Z` is only accepted on the nightly compiler"};
        if (parsed.value(unstable) != "unstable-options") return command_line_error{"Unrecognized option to `Z`"};
        config.unstable_allowed = true;
    }

    // Must follow the handling of Z above, which is the one place that sets unstable_allowed. Once
    // past this block, the five flags listed can be read without a further check.
    if (!config.unstable_allowed) {
        // In this order, so that with both time flags the message names
        // report-time.
        for (const auto id : {force_run_in_process, exclude_should_fail, fail_fast, report_time, ensure_time}) {
            // The option's enum value serves as its index into the table, so the enumerators and
            // the table rows have to stay in the same order.
            if (parsed.has(id))
                return command_line_error{nightly_flag(option_table()[static_cast<std::size_t>(id)].long_name)};
        }
    }
    config.force_in_process = parsed.has(force_run_in_process);
    config.exclude_should_fail = parsed.has(exclude_should_fail);
    config.fail_fast = parsed.has(fail_fast);

    // Either flag turns timing on; ensure_time also makes excess a failure, and works without
    // report_time.
    if (parsed.has(report_time) || parsed.has(ensure_time)) {
        time_limits limits;
        limits.fail_on_excess = parsed.has(ensure_time);
        struct kind_variable {
            std::string_view name;
            time_threshold* target;
        };
        // The limits' initial values act as fallbacks: each target is passed in and written back,
        // so an unset variable leaves its limit as it was. With several bad variables, the first
        // in this order is reported.
        for (const auto& [name, target] : {kind_variable{variables::time_unit, &limits.unit},
                                           kind_variable{variables::time_integration, &limits.integration},
                                           kind_variable{variables::time_doc_example, &limits.doc_example}}) {
            auto threshold = threshold_from(environment, name, *target);
            if (auto* failure = std::get_if<harness_failure>(&threshold)) return std::move(*failure);
            *target = std::get<time_threshold>(threshold);
        }
        config.time = limits;
    }

    // The flag takes precedence over the variable. Without unstable options the flag is an error,
    // whereas the variable is ignored.
    if (parsed.has(shuffle)) {
        if (!config.unstable_allowed) return command_line_error{nightly_flag("shuffle")};
        config.shuffle = true;
    } else if (config.unstable_allowed) {
        config.shuffle = set_and_not_zero(environment(variables::shuffle));
    }

    // A seed by itself does not switch shuffling on: config.shuffle is left as set above. A seed
    // given as an argument keeps the variable from being read, so an invalid variable does no harm
    // then.
    if (parsed.has(shuffle_seed)) {
        if (!config.unstable_allowed)
            return command_line_error{
                "The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z unstable-options"};
        const auto seed = parse_unsigned(parsed.value(shuffle_seed));
        if (const auto* failure = std::get_if<parse_failure>(&seed))
            return command_line_error{"argument for --shuffle-seed must be a number (error: " + failure->reason + ")"};
        config.shuffle_seed = std::get<std::uint64_t>(seed);
    } else if (config.unstable_allowed) {
        if (const auto value = environment(variables::shuffle_seed)) {
            const auto seed = parse_unsigned(*value);
            if (std::holds_alternative<parse_failure>(seed))
                return harness_failure{std::string(variables::shuffle_seed) + " is `" + *value +
                                           "`, should be a number.",
                                       std::source_location::current()};
            config.shuffle_seed = std::get<std::uint64_t>(seed);
        }
    }

    config.exact = parsed.has(exact);
    config.list_only = parsed.has(list);
    config.skip_filters = parsed.all(skip);
    config.run_benchmarks = parsed.has(bench);
    // Cases run unless only benchmarks were asked for: bench alone gives benchmarks, bench with
    // test gives both, and neither flag gives cases.
    config.run_cases = !parsed.has(bench) || parsed.has(test);

    if (parsed.has(logfile)) config.log_file = path_from_value(parsed.value(logfile));

    if (parsed.has(include_ignored) && parsed.has(ignored))
        return command_line_error{"the options --include-ignored and --ignored are mutually exclusive"};
    // The check above rules out both flags together, so the order of the two conditions does not
    // matter.
    config.ignored = parsed.has(include_ignored) ? ignored_handling::also
                     : parsed.has(ignored)       ? ignored_handling::only
                                                 : ignored_handling::normal;

    config.filters = parsed.free;

    // Both spellings of the flag are accepted, and the variable works without unstable options.
    config.no_capture =
        parsed.has(nocapture) || parsed.has(no_capture) || set_and_not_zero(environment(variables::no_capture));

    if (parsed.has(test_threads)) {
        const auto count = parse_unsigned(parsed.value(test_threads));
        if (const auto* failure = std::get_if<parse_failure>(&count))
            return command_line_error{"argument for --test-threads must be a number > 0 (error: " + failure->reason +
                                      ")"};
        // Zero parses as a number, so it needs a check and a message of its own.
        if (std::get<std::uint64_t>(count) == 0) return command_line_error{"argument for --test-threads must not be 0"};
        config.thread_count = static_cast<std::size_t>(std::get<std::uint64_t>(count));
    }

    if (parsed.has(color)) {
        const auto& value = parsed.value(color);
        if (value == "auto")
            config.color = color_setting::automatic;
        else if (value == "always")
            config.color = color_setting::always;
        else if (value == "never")
            config.color = color_setting::never;
        else
            return command_line_error{"argument for --color must be auto, always, or never (was " + value + ")"};
    }

    // An explicit format wins over quiet, which is looked at only when none was given: quiet
    // together with pretty gives pretty.
    if (parsed.has(format)) {
        const auto& value = parsed.value(format);
        if (value == "pretty")
            config.format = output_format::pretty;
        else if (value == "terse")
            config.format = output_format::terse;
        else if (value == "json" || value == "junit") {
            // These two names are known but restricted, so they get the unstable message and not
            // the one listing the valid formats.
            if (!config.unstable_allowed)
                return command_line_error{
                    "The \"" + value + "\" format is only accepted on the nightly compiler with -Z unstable-options"};
            config.format = value == "json" ? output_format::json : output_format::junit;
        } else
            return command_line_error{"argument for --format must be pretty, terse, json or junit (was " + value + ")"};
    } else if (parsed.has(quiet)) {
        config.format = output_format::terse;
    }

    config.show_output = parsed.has(show_output);
    return config;
}

// Has three outcomes: an empty optional when the variable is unset, the count when it is positive,
// and a failure otherwise. Unlike the argument, zero and text that is no number share one message
// here. build_run_config does not call this, so combining the two sources is left to the caller.
std::variant<std::optional<std::size_t>, harness_failure>
thread_count_from_environment(const environment_view& environment) {
    const auto value = environment(variables::test_threads);
    if (!value) return std::optional<std::size_t>();
    if (const auto count = positive_number(*value)) return std::optional<std::size_t>(static_cast<std::size_t>(*count));
    return harness_failure{std::string(variables::test_threads) + " is `" + *value + "`, should be a positive integer.",
                           std::source_location::current()};
}

case_stack stack_size_from_environment(const environment_view& environment) {
    const auto value = environment(variables::min_stack);
    // An unusable value falls back to the default rather than stopping a
    // run over a tuning knob.
    const auto bytes = value ? positive_number(*value) : std::nullopt;
    if (!bytes) return {};
    // The text as written is returned beside the number.
    return {static_cast<std::size_t>(*bytes), *value};
}

std::variant<std::optional<std::chrono::duration<double>>, harness_failure>
case_timeout_from_environment(const environment_view& environment) {
    using limit = std::optional<std::chrono::duration<double>>;
    const auto value = environment(variables::case_timeout);
    if (!value) return limit();
    // Digits with at most one decimal point: no sign, exponent, "inf" or
    // "nan", which a general float parser would take.
    const std::string& text = *value;
    const auto point = text.find('.');
    // Accepts "30", "1.5", ".5" and "5."; refuses "1.2.3", "-1" and "1e3". The lone point has to
    // be excluded by name because it passes the other tests but holds no digit.
    const bool well_formed =
        !text.empty() && text != "." && text.find_first_not_of("0123456789.") == std::string::npos &&
        (point == std::string::npos || text.find('.', point + 1) == std::string::npos);
    double seconds = 0;
    if (well_formed) {
        // Well-formed text can still be out of range for a double, such as a run of several
        // hundred digits, and stod throws then. The zero set in the handler sends it to the same
        // failure as a non-positive number.
        try {
            seconds = std::stod(text);
        } catch (const std::exception&) {
            seconds = 0;
        }
    }
    // Zero is refused and exactly 1e9 seconds is the largest value accepted. The bound also keeps
    // the limit far from what a clock's integer ticks could not hold.
    if (!well_formed || !(seconds > 0) || seconds > 1e9)
        return harness_failure{std::string(variables::case_timeout) + " is `" + text +
                                   "`, should be a positive number of seconds.",
                               std::source_location::current()};
    return limit(std::chrono::duration<double>(seconds));
}

// Off when unset or "0", on for anything else, the same rule as for the shuffle and capture
// variables.
bool backtraces_from_environment(const environment_view& environment) {
    return set_and_not_zero(environment(variables::backtrace));
}

bool fail_on_left_processes_from_environment(const environment_view& environment) {
    return set_and_not_zero(environment(variables::fail_on_left_processes));
}

}  // namespace harness
