#pragma once
// The arguments of a check or case macro, told apart. The preprocessor
// splits a call at every comma outside parentheses, so it reads
// `std::vector<int>{1, 2}` as two arguments; the checks therefore hand
// their arguments on whole (`__VA_ARGS__`) and quote them whole
// (`#__VA_ARGS__`), and what is here finds the parts again: in the quoted
// text, for reports, and in the tokens, for the few macros whose last
// arguments are a type or a message. Included by case.hpp and checks.hpp;
// nothing here is for a suite to use.

#include <cstddef>
#include "harness/text.hpp"

namespace harness::detail {

// Which commas separate arguments in a quoted argument list.
enum class argument_commas {
    // Those outside parentheses: how the preprocessor split the call.
    preprocessor,
    // Those outside parentheses, brackets and braces: how C++ reads an
    // argument list, unless a template argument list holds a comma.
    brackets,
    // ... nor inside a template argument list, whose `<` follows a name.
    // A comparison such as `a < b, c > d` reads as one argument here.
    brackets_and_templates,
};

namespace argument_scan {

constexpr bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The name or number that ends just before `at`.
constexpr harness::text word_before(harness::text text, std::size_t at) {
    std::size_t start = at;
    while (start > 0 && (is_name_char(text[start - 1]) || text[start - 1] == '\'')) --start;
    return text.substr(start, at - start);
}

// Past the end of the literal whose opening quote is at `at`. A raw string
// (R"delim(...)delim") ends only at its own delimiter; any other literal at
// its next unescaped quote.
constexpr std::size_t literal_end(harness::text text, std::size_t at) {
    const char quote = text[at];
    const harness::text prefix = word_before(text, at);
    if (quote == '"' && (prefix.same_as("R") || prefix.same_as("u8R") || prefix.same_as("uR") || prefix.same_as("UR") ||
                        prefix.same_as("LR"))) {
        const std::size_t open = text.find('(', at + 1);
        if (open == harness::text::npos) return text.size();
        const harness::text delimiter = text.substr(at + 1, open - at - 1);
        for (std::size_t i = open + 1; i < text.size(); ++i) {
            if (text[i] == ')' && text.substr(i + 1, delimiter.size()).same_as(delimiter) &&
                i + 1 + delimiter.size() < text.size() && text[i + 1 + delimiter.size()] == '"')
                return i + delimiter.size() + 2;
        }
        return text.size();
    }
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == quote)
            return i + 1;
    }
    return text.size();
}

// A quote that separates digits (1'000) rather than opening a literal.
constexpr bool is_digit_separator(harness::text text, std::size_t at) {
    const harness::text word = word_before(text, at);
    return !word.empty() && word.front() >= '0' && word.front() <= '9';
}

constexpr char last_non_blank_before(harness::text text, std::size_t at) {
    while (at > 0 && text[at - 1] == ' ') --at;
    return at > 0 ? text[at - 1] : '\0';
}

}  // namespace argument_scan

// Where the argument that starts at `from` ends: at the next separating
// comma, or at the end of the text.
constexpr std::size_t argument_end(harness::text text, std::size_t from, argument_commas commas) {
    using namespace argument_scan;
    constexpr std::size_t most_nested = 64;
    char open[most_nested] = {};  // the opening brackets not closed yet
    std::size_t depth = 0;
    const bool brackets = commas != argument_commas::preprocessor;
    const bool templates = commas == argument_commas::brackets_and_templates;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '"' || (c == '\'' && !is_digit_separator(text, i))) {
            i = literal_end(text, i) - 1;
        } else if (c == '(' || (brackets && (c == '[' || c == '{')) ||
                   (templates && c == '<' && next != '<' && next != '=' &&
                    is_name_char(last_non_blank_before(text, i)))) {
            if (depth == most_nested) return text.size();
            open[depth++] = c;
        } else if (templates && c == '<' && next == '<') {
            ++i;  // a shift, not two template argument lists
        } else if (c == ')' || (brackets && (c == ']' || c == '}'))) {
            // Closes its bracket, and any `<` inside that was a comparison.
            const char opening = c == ')' ? '(' : c == ']' ? '[' : '{';
            while (depth > 0 && open[depth - 1] == '<') --depth;
            if (depth > 0 && open[depth - 1] == opening) --depth;
        } else if (templates && c == '>' && depth > 0 && open[depth - 1] == '<' && text[i - 1] != '-') {
            --depth;
        } else if (c == ',' && depth == 0) {
            return i;
        }
    }
    return text.size();
}

constexpr harness::text trimmed_argument(harness::text text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// How many arguments the text holds (none when it is blank).
constexpr std::size_t argument_count(harness::text text, argument_commas commas) {
    if (trimmed_argument(text).empty()) return 0;
    std::size_t count = 1;
    for (std::size_t at = argument_end(text, 0, commas); at < text.size(); at = argument_end(text, at + 1, commas))
        ++count;
    return count;
}

// The argument at `index` as written, without the blanks around it; empty
// past the last one.
constexpr harness::text argument_at(harness::text text, std::size_t index, argument_commas commas) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = argument_end(text, start, commas);
        if (start >= text.size()) return {};
        ++start;
    }
    return trimmed_argument(text.substr(start, argument_end(text, start, commas) - start));
}

// The first `count` arguments as written, with the commas between them.
constexpr harness::text arguments_up_to(harness::text text, std::size_t count, argument_commas commas) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < count && end < text.size(); ++i) end = argument_end(text, i == 0 ? 0 : end + 1, commas);
    return trimmed_argument(text.substr(0, end));
}

}  // namespace harness::detail

// Token-level helpers for a macro whose last arguments have a fixed role
// (the type of THROWS_AS, the message of THROWS_WITH) while the expression
// before them may hold commas of its own: the number of arguments (up to
// 16), the last one, and all but the last.
#define HARNESS_DETAIL_CONCAT(a, b) HARNESS_DETAIL_CONCAT_EXPANDED(a, b)
#define HARNESS_DETAIL_CONCAT_EXPANDED(a, b) a##b
#define HARNESS_DETAIL_COUNT(...)                                                                                      \
    HARNESS_DETAIL_COUNT_AT(__VA_ARGS__, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define HARNESS_DETAIL_COUNT_AT(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, count, ...) count

#define HARNESS_DETAIL_LAST(...)                                                                                       \
    HARNESS_DETAIL_CONCAT(HARNESS_DETAIL_LAST_, HARNESS_DETAIL_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define HARNESS_DETAIL_LAST_1(a) a
#define HARNESS_DETAIL_LAST_2(a, ...) HARNESS_DETAIL_LAST_1(__VA_ARGS__)
#define HARNESS_DETAIL_LAST_3(a, ...) HARNESS_DETAIL_LAST_2(__VA_ARGS__)
#define HARNESS_DETAIL_LAST_4(a, ...) HARNESS_DETAIL_LAST_3(__VA_ARGS__)
#define HARNESS_DETAIL_LAST_5(a, ...) HARNESS_DETAIL_LAST_4(__VA_ARGS__)
#define HARNESS_DETAIL_LAST_6(a, ...) HARNESS_DETAIL_LAST_5(__VA_ARGS__)
#define HARNESS_DETAIL_LAST_7(a, ...) HARNESS_DETAIL_LAST_6(__VA_ARGS__)
#define HARNESS_DETAIL_LAST_8(a, ...) HARNESS_DETAIL_LAST_7(__VA_ARGS__)
#define HARNESS_DETAIL_LAST_9(a, ...) HARNESS_DETAIL_LAST_8(__VA_ARGS__)
#define HARNESS_DETAIL_LAST_10(a, ...) HARNESS_DETAIL_LAST_9(__VA_ARGS__)
#define HARNESS_DETAIL_LAST_11(a, ...) HARNESS_DETAIL_LAST_10(__VA_ARGS__)
#define HARNESS_DETAIL_LAST_12(a, ...) HARNESS_DETAIL_LAST_11(__VA_ARGS__)
#define HARNESS_DETAIL_LAST_13(a, ...) HARNESS_DETAIL_LAST_12(__VA_ARGS__)
#define HARNESS_DETAIL_LAST_14(a, ...) HARNESS_DETAIL_LAST_13(__VA_ARGS__)
#define HARNESS_DETAIL_LAST_15(a, ...) HARNESS_DETAIL_LAST_14(__VA_ARGS__)
#define HARNESS_DETAIL_LAST_16(a, ...) HARNESS_DETAIL_LAST_15(__VA_ARGS__)

#define HARNESS_DETAIL_ALL_BUT_LAST(...)                                                                               \
    HARNESS_DETAIL_CONCAT(HARNESS_DETAIL_ALL_BUT_LAST_, HARNESS_DETAIL_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define HARNESS_DETAIL_ALL_BUT_LAST_1(a)
#define HARNESS_DETAIL_ALL_BUT_LAST_2(a, b) a
#define HARNESS_DETAIL_ALL_BUT_LAST_3(a, ...) a, HARNESS_DETAIL_ALL_BUT_LAST_2(__VA_ARGS__)
#define HARNESS_DETAIL_ALL_BUT_LAST_4(a, ...) a, HARNESS_DETAIL_ALL_BUT_LAST_3(__VA_ARGS__)
#define HARNESS_DETAIL_ALL_BUT_LAST_5(a, ...) a, HARNESS_DETAIL_ALL_BUT_LAST_4(__VA_ARGS__)
#define HARNESS_DETAIL_ALL_BUT_LAST_6(a, ...) a, HARNESS_DETAIL_ALL_BUT_LAST_5(__VA_ARGS__)
#define HARNESS_DETAIL_ALL_BUT_LAST_7(a, ...) a, HARNESS_DETAIL_ALL_BUT_LAST_6(__VA_ARGS__)
#define HARNESS_DETAIL_ALL_BUT_LAST_8(a, ...) a, HARNESS_DETAIL_ALL_BUT_LAST_7(__VA_ARGS__)
#define HARNESS_DETAIL_ALL_BUT_LAST_9(a, ...) a, HARNESS_DETAIL_ALL_BUT_LAST_8(__VA_ARGS__)
#define HARNESS_DETAIL_ALL_BUT_LAST_10(a, ...) a, HARNESS_DETAIL_ALL_BUT_LAST_9(__VA_ARGS__)
#define HARNESS_DETAIL_ALL_BUT_LAST_11(a, ...) a, HARNESS_DETAIL_ALL_BUT_LAST_10(__VA_ARGS__)
#define HARNESS_DETAIL_ALL_BUT_LAST_12(a, ...) a, HARNESS_DETAIL_ALL_BUT_LAST_11(__VA_ARGS__)
#define HARNESS_DETAIL_ALL_BUT_LAST_13(a, ...) a, HARNESS_DETAIL_ALL_BUT_LAST_12(__VA_ARGS__)
#define HARNESS_DETAIL_ALL_BUT_LAST_14(a, ...) a, HARNESS_DETAIL_ALL_BUT_LAST_13(__VA_ARGS__)
#define HARNESS_DETAIL_ALL_BUT_LAST_15(a, ...) a, HARNESS_DETAIL_ALL_BUT_LAST_14(__VA_ARGS__)
#define HARNESS_DETAIL_ALL_BUT_LAST_16(a, ...) a, HARNESS_DETAIL_ALL_BUT_LAST_15(__VA_ARGS__)
