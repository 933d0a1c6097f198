/*
 * Builds the text of the help screen from the option table and a fixed closing text. Each visible
 * option becomes an entry with its names on the left and its description wrapped into a column on
 * the right. Widths are counted in UTF-8 characters, not bytes, so text outside ASCII still lines
 * up.
 */
#include "settings/help.hpp"

#include "settings/options.hpp"
#include "platform/text.hpp"

namespace harness {

namespace {

constexpr std::size_t description_column = 24;
constexpr std::size_t description_width = 54;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The result is a view into the same characters, so it lives no longer than they do. Text of
// nothing but white space comes back empty.
std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// Lays out one option without a final line end, which the caller adds. The left part is built
// first, because its width decides whether the description can start on the same row.
std::string entry(const option_entry& option) {
    // Built by appends: GCC 12 warns falsely (-Wrestrict) about chains of
    // string operator+ here.
    std::string text = "    ";
    if (!option.short_name.empty()) {
        text.append("-").append(option.short_name).append(option.long_name.empty() ? " " : ", ");
    } else {
        // As wide as "-h, ", so long names line up whether or not a short one precedes them.
        text.append("    ");
    }
    if (!option.long_name.empty()) text.append("--").append(option.long_name).append(" ");
    if (option.takes_value) text.append(option.hint);
    const std::size_t width = platform::utf8_character_count(text);
    // "    -h, --help " is 15 characters wide and gets 9 spaces. "--include-ignored " with its 8
    // leading spaces is 26 wide, so its description starts on the next row, at the same column.
    if (width < description_column)
        text.append(description_column - width, ' ');
    else
        text += "\n" + std::string(description_column, ' ');

    // Covers the whole description, not one line of it: only the very first row continues the text
    // already placed, and every later one needs its own line end and indent.
    bool first_row = true;
    std::string_view rest = trim(option.description);
    while (true) {
        const auto end = rest.find('\n');
        // Each line is wrapped by itself, so the line breaks of the description survive. A blank
        // line yields no rows and so vanishes from the screen.
        for (const auto& row : wrap_words(rest.substr(0, end), description_width)) {
            if (!first_row) text += "\n" + std::string(description_column, ' ');
            text += row;
            first_row = false;
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return text;
}

constexpr std::string_view fixed_text =
    R"(The FILTER string is tested against the name of all tests, and only those
tests whose names contain the filter are run. Multiple filter strings may
be passed, which will run all tests matching any of the filters.

By default, all tests are run in parallel. This can be altered with the
--test-threads flag when running tests (set it to 1).

By default, the tests are run in alphabetical order. Use --shuffle to run
the tests in random order. Pass the generated "shuffle seed" to
--shuffle-seed to run the tests in the same order again. Note that
--shuffle and --shuffle-seed do not affect whether the tests are run in
parallel.

All tests have their standard output and standard error captured by default.
This can be overridden with the --no-capture flag to a value other than "0".
Logging is not captured by default.

Test Attributes:

    `HARNESS_CASE`         - Indicates a function is a test to be run. This function
                             takes no arguments.
    `HARNESS_BENCH`        - Indicates a function is a benchmark to be run. This
                             function takes one argument (harness::bench_timer).
    `HARNESS_SHOULD_FAIL`  - This function (a test, declared with this marker
                             instead of `HARNESS_CASE`) will only pass if the
                             code fails (a failed check or harness::fail).
                             A message may be given, which the failure text must
                             contain: HARNESS_SHOULD_FAIL(name, "foo").
    `HARNESS_IGNORED_CASE` - When applied to a function which is already attributed as a
                             test, then the test runner will ignore these tests during
                             normal test runs. Running with --ignored or --include-ignored will run
                             these tests.
)";

}  // namespace

std::vector<std::string> wrap_words(std::string_view line, std::size_t width) {
    std::vector<std::string> rows;
    std::string row;
    std::size_t row_width = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && is_space(line[at])) ++at;
        if (at == line.size()) break;
        std::size_t end = at;
        while (end < line.size() && !is_space(line[end])) ++end;
        const std::string_view word = line.substr(at, end - at);
        const std::size_t word_width = platform::utf8_character_count(word);
        // The 1 is the space that would join the word to the row: with a width of 10, "hello" and
        // "world" need 11 and are split. An empty row takes a word of any length, so a word that
        // is too long never leaves an empty row before it.
        if (!row.empty() && row_width + 1 + word_width > width) {
            rows.push_back(std::move(row));
            // A moved-from string has no specified content, so it is emptied before it is used
            // again.
            row.clear();
            row_width = 0;
        }
        if (!row.empty()) {
            row += ' ';
            ++row_width;
        }
        row += word;
        row_width += word_width;
        at = end;
    }
    if (!row.empty()) rows.push_back(std::move(row));
    return rows;
}

std::string help_screen(std::string_view program_name) {
    std::string text = "Usage: " + std::string(program_name) + " [OPTIONS] [FILTERS...]\n\nOptions:\n";
    for (const auto& option : option_table()) {
        if (option.hidden) continue;
        text += entry(option);
        text += "\n";
    }
    // The last entry already ended its line, so these two line ends show as two blank lines.
    text += "\n\n";
    text += fixed_text;
    return text;
}

}  // namespace harness
