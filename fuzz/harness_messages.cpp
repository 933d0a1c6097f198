/*
 * Judges a message by matching it against the known forms in turn and checking the one part that
 * varies. A helper cuts that part out from between a fixed prefix and suffix. It is then compared
 * with the option table, a fixed list, the run's arguments or an environment variable's value,
 * depending on the form. The first form that matches gives the verdict, and a message that matches
 * none is refused at the end. No state is kept between calls.
 */
#include "harness_messages.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "settings/options.hpp"

namespace fuzz {
namespace {

// The part between `prefix` and `suffix`, when the message has that form.
std::optional<std::string_view> between(std::string_view message, std::string_view prefix, std::string_view suffix) {
    // Keeps prefix and suffix from sharing characters. The 22 characters "Unrecognized option: '"
    // both start with that prefix and end with the suffix "'", but 22 < 22 + 1, so they do not
    // match; without the check the length computed below would wrap around.
    if (message.size() < prefix.size() + suffix.size()) return std::nullopt;
    if (!message.starts_with(prefix) || !message.ends_with(suffix)) return std::nullopt;
    // The result is a view into `message`, valid only as long as its text. An empty part is still
    // a match, distinct from nullopt.
    return message.substr(prefix.size(), message.size() - prefix.size() - suffix.size());
}

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> choices) {
    return std::find(choices.begin(), choices.end(), text) != choices.end();
}

bool is_number_reason(std::string_view reason) {
    return is_one_of(reason, {"cannot parse integer from empty string", "invalid digit found in string",
                              "number too large to fit in target type"});
}

bool quotes_an_argument_part(std::string_view part, const message_inputs& inputs) {
    // A substring is enough because a value can share its argument with the option: `blue` is
    // found in `--color=blue`. An empty part is found in any argument, but is refused when there
    // are no arguments.
    return std::any_of(inputs.arguments.begin(), inputs.arguments.end(),
                       [&](const std::string& argument) { return argument.find(part) != std::string::npos; });
}

// By long name, or by letter (the form a message uses for options without
// a long name).
const harness::option_entry* option_named(std::string_view name) {
    // The emptiness tests keep an empty name from matching an option that lacks a long name or a
    // letter. Callers use the pointer after the loop, so the table's entries must outlive this
    // call.
    for (const auto& option : harness::option_table())
        if ((!option.long_name.empty() && option.long_name == name) ||
            (!option.short_name.empty() && option.short_name == name))
            return &option;
    return nullptr;
}

// Starts with the quote that closes the flag's name, so that only the bare name is left between it
// and the prefix.
constexpr std::string_view nightly_suffix = "\" flag is only accepted on the nightly compiler with -Z unstable-options";

}  // namespace

std::string judge_command_line_error(std::string_view message, const message_inputs& inputs) {
    // The fixed texts first: none of them has a part of its own.
    if (is_one_of(message, {"the option `Z` is only accepted on the nightly compiler", "Unrecognized option to `Z`",
                            "The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z "
                            "unstable-options",
                            "the options --include-ignored and --ignored are mutually exclusive",
                            "argument for --test-threads must not be 0"}))
        return {};

    if (const auto name = between(message, "Unrecognized option: '", "'")) {
        // A letter may legitimately be unknown as a long name ("--h").
        const auto* option = option_named(*name);
        // Only a match by long name contradicts the message; a match by letter goes on to the
        // argument check.
        if (option != nullptr && option->long_name == *name) return "a known option called unrecognized";
        return quotes_an_argument_part(*name, inputs) ? "" : "names an option nobody wrote";
    }
    if (const auto name = between(message, "Argument to option '", "' missing")) {
        const auto* option = option_named(*name);
        if (option == nullptr || !option->takes_value) return "names no option that takes a value";
        return {};
    }
    // This form and the next share their prefix and differ in the suffix, so a message that fails
    // here can still match there.
    if (const auto name = between(message, "Option '", "' given more than once")) {
        const auto* option = option_named(*name);
        if (option == nullptr || option->repeatable) return "names no option that may be given once only";
        // The letter is accepted only for an option that has no long name.
        if (!option->long_name.empty() && option->long_name != *name) return "names a repeated option by its letter";
        return {};
    }
    if (const auto name = between(message, "Option '", "' does not take an argument")) {
        const auto* option = option_named(*name);
        if (option == nullptr || option->takes_value) return "names no flag";
        return {};
    }
    if (const auto name = between(message, "The \"", nightly_suffix)) {
        // These names are listed here, not looked up in the option table, so a change to the set
        // of unstable flags must be made here too.
        if (is_one_of(*name, {"force-run-in-process", "exclude-should-fail", "fail-fast", "report-time", "ensure-time",
                              "shuffle"}))
            return {};
        return "names no unstable flag";
    }
    if (const auto format =
            between(message, "The \"", "\" format is only accepted on the nightly compiler with -Z unstable-options")) {
        return is_one_of(*format, {"json", "junit"}) ? "" : "names no unstable format";
    }
    // Neither form quotes the value, only the parse error, so the arguments are not consulted.
    // Only the last ")" is cut off, and what remains must be a standard reason in full.
    for (const std::string_view prefix : {"argument for --shuffle-seed must be a number (error: ",
                                          "argument for --test-threads must be a number > 0 (error: "}) {
        if (const auto reason = between(message, prefix, ")"))
            return is_number_reason(*reason) ? "" : "gives no standard reason";
    }
    if (const auto value = between(message, "argument for --color must be auto, always, or never (was ", ")")) {
        // Must come before the argument check: with `--color=auto` given, a message refusing
        // `auto` would otherwise pass as a faithful quotation.
        if (is_one_of(*value, {"auto", "always", "never"})) return "refuses a valid colour";
        return quotes_an_argument_part(*value, inputs) ? "" : "quotes a value nobody wrote";
    }
    if (const auto value = between(message, "argument for --format must be pretty, terse, json or junit (was ", ")")) {
        // json and junit count as valid here, since their refusal as unstable has its own form
        // above.
        if (is_one_of(*value, {"pretty", "terse", "json", "junit"})) return "refuses a valid format";
        return quotes_an_argument_part(*value, inputs) ? "" : "quotes a value nobody wrote";
    }
    return "not one of the harness's messages";
}

std::string judge_environment_failure(std::string_view message, const message_inputs& inputs) {
    if (message == "Test execution warn time should be less or equal to the critical time") return {};
    // The texts are spelled out whole: building them per message would be
    // most of the work of an execution.
    struct number_variable {
        std::string_view name, prefix, suffix;
    };
    for (const auto& [name, prefix, suffix] :
         {number_variable{"HARNESS_TEST_SHUFFLE_SEED", "HARNESS_TEST_SHUFFLE_SEED is `", "`, should be a number."},
          number_variable{"HARNESS_TEST_THREADS", "HARNESS_TEST_THREADS is `", "`, should be a positive integer."}}) {
        // The whole value must match, not just a piece of it: for `12x`, a message quoting `12` is
        // refused. Backticks inside the value do no harm, as only the outer ones are cut off.
        if (const auto value = between(message, prefix, suffix))
            return *value == inputs.variable(name) ? "" : "quotes another value than the variable's";
    }
    struct duration_variable {
        std::string_view name, without_comma, not_a_number;
    };
    for (const auto& [name, without_comma, not_a_number] : {
             duration_variable{
                 "HARNESS_TEST_TIME_UNIT",
                 "Duration variable HARNESS_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but got ",
                 "Duration value in variable HARNESS_TEST_TIME_UNIT is expected to be a number, but got "},
             duration_variable{"HARNESS_TEST_TIME_INTEGRATION",
                               "Duration variable HARNESS_TEST_TIME_INTEGRATION expected to have 2 numbers separated "
                               "by comma, but got ",
                               "Duration value in variable HARNESS_TEST_TIME_INTEGRATION is expected to be a number, "
                               "but got "},
             duration_variable{
                 "HARNESS_TEST_TIME_DOCTEST",
                 "Duration variable HARNESS_TEST_TIME_DOCTEST expected to have 2 numbers separated by comma, but got ",
                 "Duration value in variable HARNESS_TEST_TIME_DOCTEST is expected to be a number, but got "},
         }) {
        // The value ends the message, hence the empty suffix: everything after the prefix is
        // taken, commas included.
        if (const auto value = between(message, without_comma, "")) {
            if (*value != inputs.variable(name)) return "quotes another value than the variable's";
            // The complaint fits `500` but not `500,1000` or `1,2,3`, which have a comma.
            return value->find(',') == std::string_view::npos ? "" : "refuses a value that has a comma";
        }
        if (const auto part = between(message, not_a_number, "")) {
            const std::string_view value = inputs.variable(name);
            const auto comma = value.find(',');
            // Must precede the split below: npos + 1 wraps to 0, which would make the whole value
            // pass as its second part.
            if (comma == std::string_view::npos) return "judges the parts of a value without a comma";
            // The split is at the first comma, so `10,x,3` has the parts `10` and `x,3`, and `10,`
            // has an empty second part. Either part may be the one quoted.
            return *part == value.substr(0, comma) || *part == value.substr(comma + 1) ? ""
                                                                                       : "quotes no part of the value";
        }
    }
    return "not one of the harness's messages";
}

}  // namespace fuzz
