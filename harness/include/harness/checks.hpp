#pragma once
// Check helpers for case bodies. A failed check stops the body at once by
// throwing harness::case_failure, which deliberately does not derive from
// std::exception so that a body's own catch (const std::exception&) cannot
// swallow it; destructors release what the body holds on the way out.

#include <concepts>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

namespace harness {

struct case_failure {
    std::string message;
    std::source_location where;
};

[[noreturn]] void fail(std::string message, std::source_location where);

// Formats a message: each "{}" is replaced by the next argument, texts as
// they are, integers in decimal.
std::string fill(std::string_view pattern);
template <class First, class... Rest>
std::string fill(std::string_view pattern, const First& first, const Rest&... rest);

// The diagnostic form used in equality reports: integers in decimal, texts
// quoted and escaped, absent optionals as None, present ones as Some(...).
std::string diagnostic(std::string_view text);
inline std::string diagnostic(const std::string& text) {
    return diagnostic(std::string_view(text));
}
inline std::string diagnostic(const char* text) {
    return diagnostic(std::string_view(text));
}
std::string diagnostic(bool value);
template <std::integral Int>
requires(!std::same_as<Int, bool>) std::string diagnostic(Int value) {
    return std::to_string(value);
}
template <class T>
std::string diagnostic(const std::optional<T>& value) {
    return value ? "Some(" + diagnostic(*value) + ")" : std::string("None");
}

// The platform's description of an error: kind, system error code, message.
std::string describe_error(const std::error_code& error);

namespace detail {

std::string text_argument(std::string_view text);
inline std::string text_argument(const std::string& text) {
    return text;
}
inline std::string text_argument(const char* text) {
    return text;
}
template <std::integral Int>
std::string text_argument(Int value) {
    return std::to_string(value);
}

void require_impl(bool condition, std::string_view condition_text, std::source_location where);
template <class... Args>
void require_impl(bool condition, std::string_view, std::source_location where, std::string_view pattern,
                  const Args&... args) {
    if (!condition) ::harness::fail(::harness::fill(pattern, args...), where);
}

[[noreturn]] void equality_failed(std::string_view op, std::string left, std::string right,
                                  std::optional<std::string> message, std::source_location where);

template <class A, class E>
void require_equal_impl(const A& actual, const E& expected, std::source_location where) {
    if (!(actual == expected)) equality_failed("==", diagnostic(actual), diagnostic(expected), std::nullopt, where);
}
template <class A, class E, class... Args>
void require_equal_impl(const A& actual, const E& expected, std::source_location where, std::string_view pattern,
                        const Args&... args) {
    if (!(actual == expected))
        equality_failed("==", diagnostic(actual), diagnostic(expected), ::harness::fill(pattern, args...), where);
}
template <class A, class E, class... Args>
void require_not_equal_impl(const A& actual, const E& expected, std::source_location where, std::string_view pattern,
                            const Args&... args) {
    if (actual == expected)
        equality_failed("!=", diagnostic(actual), diagnostic(expected), ::harness::fill(pattern, args...), where);
}

// Runs a step; an exception it throws fails the case with "context: " (or
// the standard must-succeed sentence) followed by the error's description.
[[noreturn]] void step_failed(std::optional<std::string_view> context, std::source_location where);
template <class Step>
decltype(auto) must_succeed_impl(Step&& step, std::optional<std::string_view> context, std::source_location where) {
    try {
        return std::forward<Step>(step)();
    } catch (const case_failure&) {
        throw;
    } catch (...) {
        step_failed(context, where);  // inspects std::current_exception()
    }
}

[[noreturn]] void absent_value(std::source_location where);
template <class T>
T must_be_present_impl(std::optional<T> value, std::source_location where) {
    if (!value) absent_value(where);
    return std::move(*value);
}

}  // namespace detail

template <class First, class... Rest>
std::string fill(std::string_view pattern, const First& first, const Rest&... rest) {
    const auto at = pattern.find("{}");
    if (at == std::string_view::npos) return std::string(pattern);
    return std::string(pattern.substr(0, at)) + detail::text_argument(first) +
           ::harness::fill(pattern.substr(at + 2), rest...);
}

}  // namespace harness

// require(condition) fails with "assertion failed: " + the condition as
// written; require(condition, pattern, args...) fails with the filled pattern.
#define require(condition, ...)                                                                                        \
    ::harness::detail::require_impl(static_cast<bool>(condition), #condition,                                          \
                                    ::std::source_location::current() __VA_OPT__(, ) __VA_ARGS__)

#define require_equal(actual, expected, ...)                                                                           \
    ::harness::detail::require_equal_impl((actual), (expected),                                                        \
                                          ::std::source_location::current() __VA_OPT__(, ) __VA_ARGS__)

#define require_not_equal(actual, expected, pattern, ...)                                                              \
    ::harness::detail::require_not_equal_impl((actual), (expected), ::std::source_location::current(),                 \
                                              pattern __VA_OPT__(, ) __VA_ARGS__)

// must_succeed(expression) and must_succeed_with("context", expression):
// the expression's value, or a failed case when it throws.
#define must_succeed(...)                                                                                              \
    ::harness::detail::must_succeed_impl([&]() -> decltype(auto) { return (__VA_ARGS__); }, ::std::nullopt,            \
                                         ::std::source_location::current())
#define must_succeed_with(context, ...)                                                                                \
    ::harness::detail::must_succeed_impl([&]() -> decltype(auto) { return (__VA_ARGS__); },                            \
                                         ::std::string_view(context), ::std::source_location::current())

// must_be_present(optional expression): the contained value, or a failed case.
#define must_be_present(...) ::harness::detail::must_be_present_impl((__VA_ARGS__), ::std::source_location::current())
