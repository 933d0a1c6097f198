/*
 * Holds the table of command-line options and splits an argument list by it. The parser looks up
 * each name in the table, whose entry says whether a value follows, and files what it finds under
 * the option's id. It checks syntax only: what a value means, and which options go together, is
 * left to the caller. The first mistake ends the parse with a message, except that repeated
 * options are looked for only after all arguments are read.
 */
#include "settings/options.hpp"

#include <optional>

#include "settings/config.hpp"
#include "platform/text.hpp"

namespace harness {

namespace {

std::string time_variables_text() {
    return "`" + std::string(variables::time_unit) + "`, `" + std::string(variables::time_integration) + "` and\n`" +
           std::string(variables::time_doc_example) + "` environment variables.";
}

// Returns one row for each option_id. The array's size comes from the enum, so a row too many does
// not compile, but a missing one would silently become an entry with id 0 and no names. Add the id
// and its row together.
std::array<option_entry, option_count> build_table() {
    using enum option_id;
    const std::string report_time_help =
        "Show execution time of each test.\n\n"
        "Threshold values for colorized output can be configured via\n" +
        time_variables_text() +
        "\n\n"
        "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
        "Durations must be specified in milliseconds, e.g. `500,2000` means that the warn time\n"
        "is 0.5 seconds, and the critical time is 2 seconds.\n\n"
        "Not available for --format=terse";
    const std::string ensure_time_help =
        "Treat excess of the test execution time limit as error.\n\n"
        "Threshold values for this option can be configured via\n" +
        time_variables_text() +
        "\n\n"
        "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n\n"
        "`CRITICAL_TIME` here means the limit that should not be exceeded by test.";
    // The fields are positional: id, short name, long name, takes_value, repeatable, hint,
    // description, and last hidden, which a row leaves out to stay on the help screen.
    return {{
        {include_ignored, "", "include-ignored", false, false, "", "Run ignored and not ignored tests"},
        {ignored, "", "ignored", false, false, "", "Run only ignored tests"},
        {force_run_in_process, "", "force-run-in-process", false, false, "",
         "Forces tests to run in-process even when a failed check would end the process"},
        {exclude_should_fail, "", "exclude-should-fail", false, false, "",
         "Excludes tests declared with HARNESS_SHOULD_FAIL"},
        {test, "", "test", false, false, "", "Run tests and not benchmarks"},
        {bench, "", "bench", false, false, "", "Run benchmarks instead of tests"},
        {list, "", "list", false, false, "", "List all tests and benchmarks"},
        {fail_fast, "", "fail-fast", false, false, "", "Don't start new tests after the first failure"},
        {help, "h", "help", false, false, "", "Display this message"},
        {logfile, "", "logfile", true, false, "PATH", "Write logs to the specified file (deprecated)"},
        {no_capture, "", "no-capture", false, false, "",
         "don't capture stdout/stderr of each task, allow printing directly"},
        {test_threads, "", "test-threads", true, false, "n_threads",
         "Number of threads used for running tests in parallel"},
        {skip, "", "skip", true, true, "FILTER",
         "Skip tests whose names contain FILTER (this flag can be used multiple times)"},
        {quiet, "q", "quiet", false, false, "",
         "Display one character per test instead of one line. Alias to --format=terse"},
        {exact, "", "exact", false, false, "", "Exactly match filters rather than by substring"},
        {color, "", "color", true, false, "auto|always|never",
         "Configure coloring of output:\n"
         "auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
         "always = always colorize output;\n"
         "never  = never colorize output;"},
        {format, "", "format", true, false, "pretty|terse|json|junit",
         "Configure formatting of output:\n"
         "pretty = Print verbose output;\n"
         "terse  = Display one character per test;\n"
         "json   = Output a json document;\n"
         "junit  = Output a JUnit document"},
        {show_output, "", "show-output", false, false, "", "Show captured stdout of successful tests"},
        {unstable, "Z", "", true, false, "unstable-options",
         "Enable nightly-only flags:\n"
         "unstable-options = Allow use of experimental features"},
        {report_time, "", "report-time", false, false, "", report_time_help},
        {ensure_time, "", "ensure-time", false, false, "", ensure_time_help},
        {shuffle, "", "shuffle", false, false, "", "Run tests in random order"},
        {shuffle_seed, "", "shuffle-seed", true, false, "SEED",
         "Run tests in random order; seed the random number generator with SEED"},
        {nocapture, "", "nocapture", false, false, "", "Deprecated, use `--no-capture`", true},
    }};
}

// Names must match in full; an abbreviation is not found. The check for an empty name matters for
// `--=x`, whose name is empty and would otherwise match the row that has only a short name.
const option_entry* find_long(std::string_view name) {
    for (const auto& option : option_table())
        if (!option.long_name.empty() && option.long_name == name) return &option;
    return nullptr;
}

const option_entry* find_short(std::string_view letter) {
    for (const auto& option : option_table())
        if (!option.short_name.empty() && option.short_name == letter) return &option;
    return nullptr;
}

// The name for messages, without dashes: the long one where there is one, so the option known only
// by its letter shows as "Z".
std::string display_name(const option_entry& option) {
    return std::string(option.long_name.empty() ? option.short_name : option.long_name);
}

}  // namespace

// Built on the first call and kept until the program ends, so the entry pointers the lookups
// return stay valid.
const std::array<option_entry, option_count>& option_table() {
    static const auto table = build_table();
    return table;
}

// Walks the arguments from left to right. An option that takes its value from the next argument
// advances the index itself, so that argument is never looked at as an option.
std::variant<parsed_arguments, syntax_error> parse_arguments(std::span<const std::string> arguments) {
    parsed_arguments parsed;
    // A flag is recorded as an empty text rather than not at all, because has() and the repetition
    // check both go by the number of entries.
    auto record = [&](const option_entry& option, std::string value) {
        parsed.values[static_cast<std::size_t>(option.id)].push_back(std::move(value));
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Everything after the separator is free, even what starts with a dash, and the separator
        // itself is dropped.
        if (argument == "--") {
            parsed.free.insert(parsed.free.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                               arguments.end());
            break;
        }
        // An empty argument and a lone "-" are free arguments too. The size test comes first, so
        // that the second character can be read below.
        if (argument.size() < 2 || argument[0] != '-') {
            parsed.free.push_back(argument);
            continue;
        }
        if (argument[1] == '-') {
            const std::string_view tail = std::string_view(argument).substr(2);
            // Only the first "=" separates: `--skip=a=b` gives the name "skip" and the value
            // "a=b". Without one, the name is the whole tail.
            const auto equals = tail.find('=');
            const std::string_view name = tail.substr(0, equals);
            const option_entry* option = find_long(name);
            if (option == nullptr) return syntax_error{"Unrecognized option: '" + std::string(name) + "'"};
            if (equals != std::string_view::npos) {
                if (!option->takes_value)
                    return syntax_error{"Option '" + std::string(name) + "' does not take an argument"};
                // `--skip=` records an empty value and does not count as a missing one.
                record(*option, std::string(tail.substr(equals + 1)));
            } else if (option->takes_value) {
                if (i + 1 == arguments.size())
                    return syntax_error{"Argument to option '" + std::string(name) + "' missing"};
                // Taken as it stands, whatever it looks like: `--skip --list` records "--list" as
                // the value of skip and does not ask for a listing. A "--" in this place is a
                // value as well.
                record(*option, arguments[++i]);
            } else {
                record(*option, {});
            }
            continue;
        }
        // A group of short options; a letter that takes a value takes the
        // rest of the group, or else the next argument.
        std::size_t at = 1;
        // `-qh` records two flags. `-Zunstable-options` records the value "unstable-options", and
        // `-qZ` takes the next argument for Z.
        while (at < argument.size()) {
            // A letter is one character, however many bytes it takes.
            const std::size_t length = platform::utf8_character_length(argument, at);
            const std::string letter = argument.substr(at, length);
            const option_entry* option = find_short(letter);
            if (option == nullptr) return syntax_error{"Unrecognized option: '" + letter + "'"};
            at += length;
            if (!option->takes_value) {
                record(*option, {});
                continue;
            }
            if (at < argument.size()) {
                // The rest is the value unchanged, so an "=" after the letter becomes part of it,
                // unlike with a long option.
                record(*option, argument.substr(at));
            } else {
                if (i + 1 == arguments.size()) return syntax_error{"Argument to option '" + letter + "' missing"};
                record(*option, arguments[++i]);
            }
            // The value used up the group, so the letters loop must end here; going on would read
            // the value's characters as options.
            break;
        }
    }
    // Repetitions are judged once the whole line is read, in table order.
    for (const auto& option : option_table()) {
        // Counts occurrences, not different values, so `--list --list` is refused as well. Options
        // are told apart by id: `--no-capture` and its alias `--nocapture` given together pass
        // this check.
        if (!option.repeatable && parsed.all(option.id).size() > 1)
            return syntax_error{"Option '" + display_name(option) + "' given more than once"};
    }
    return parsed;
}

}  // namespace harness
