#pragma once
// The harness's option table and the parser of its command-line syntax.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace harness {

// In the order of the help screen; the hidden alias comes last.
enum class option_id : std::size_t {
    include_ignored,
    ignored,
    force_run_in_process,
    exclude_should_fail,
    test,
    bench,
    list,
    fail_fast,
    help,
    logfile,
    no_capture,
    test_threads,
    skip,
    quiet,
    exact,
    color,
    format,
    show_output,
    unstable,
    report_time,
    ensure_time,
    shuffle,
    shuffle_seed,
    nocapture,
    count_
};

inline constexpr std::size_t option_count = static_cast<std::size_t>(option_id::count_);

struct option_entry {
    option_id id;
    std::string_view short_name;  // one character, or empty
    std::string_view long_name;   // empty when there is none
    bool takes_value = false;
    bool repeatable = false;
    std::string_view hint;
    std::string description;  // lines separated by '\n'
    bool hidden = false;
};

const std::array<option_entry, option_count>& option_table();

// What the parser found: the values of each option, one entry per
// occurrence (empty texts for flags), and the free arguments in order.
struct parsed_arguments {
    std::array<std::vector<std::string>, option_count> values;
    std::vector<std::string> free;

    bool has(option_id id) const { return !values[static_cast<std::size_t>(id)].empty(); }
    // The value of a single-use option; call only when has(id).
    const std::string& value(option_id id) const { return values[static_cast<std::size_t>(id)].front(); }
    const std::vector<std::string>& all(option_id id) const { return values[static_cast<std::size_t>(id)]; }
};

struct syntax_error {
    std::string message;
};

// Parses the arguments after the program name.
std::variant<parsed_arguments, syntax_error> parse_arguments(std::span<const std::string> arguments);

}  // namespace harness
