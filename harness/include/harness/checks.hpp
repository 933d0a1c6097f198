#pragma once
// Check helpers for case bodies. A failed check stops the body at once by
// throwing harness::case_failure, which deliberately does not derive from
// std::exception so that a body's own catch (const std::exception&) cannot
// swallow it; destructors release what the body holds on the way out.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "harness/call_position.hpp"
#include "harness/diagnostic.hpp"

namespace harness {

struct case_failure {
    std::string message;
    std::source_location where;
    unsigned column = 0;  // of the check's call; where.column() when 0
};

[[noreturn]] void fail(std::string message, std::source_location where);

namespace detail {

// Where a check stands: its position, with the column of the check's name.
struct check_site {
    std::source_location where;
    unsigned column;
};
constexpr check_site site_of(const std::source_location& where, std::size_t spelled_length) {
    return {where, call_start_column(where, spelled_length)};
}

[[noreturn]] void fail_at(std::string message, check_site site);

}  // namespace detail

// The platform's description of an error: kind, system error code, message.
std::string describe_error(const std::error_code& error);

namespace detail {

void require_impl(bool condition, std::string_view condition_text, check_site where);
template <class... Args>
void require_impl(bool condition, std::string_view, check_site where, std::string_view pattern, const Args&... args) {
    if (!condition) fail_at(::harness::fill(pattern, args...), where);
}

[[noreturn]] void equality_failed(std::string_view op, std::string left, std::string right,
                                  std::optional<std::string> message, check_site where);

// Integers of different signedness compare by value (-1 is not 4294967295u);
// everything else through its own ==.
template <class A, class E>
bool values_equal(const A& actual, const E& expected) {
    if constexpr (std::is_integral_v<A> && std::is_integral_v<E> && !std::same_as<A, bool> && !std::same_as<E, bool> &&
                  !character<A> && !character<E>)
        return std::cmp_equal(actual, expected);
    else
        return actual == expected;
}

template <class A, class E>
void require_equal_impl(const A& actual, const E& expected, check_site where) {
    if (!values_equal(actual, expected))
        equality_failed("==", diagnostic(actual), diagnostic(expected), std::nullopt, where);
}
template <class A, class E, class... Args>
void require_equal_impl(const A& actual, const E& expected, check_site where, std::string_view pattern,
                        const Args&... args) {
    if (!values_equal(actual, expected))
        equality_failed("==", diagnostic(actual), diagnostic(expected), ::harness::fill(pattern, args...), where);
}
template <class A, class E, class... Args>
void require_not_equal_impl(const A& actual, const E& expected, check_site where, std::string_view pattern,
                            const Args&... args) {
    if (values_equal(actual, expected))
        equality_failed("!=", diagnostic(actual), diagnostic(expected), ::harness::fill(pattern, args...), where);
}

// Runs a step; an exception it throws fails the case with "context: " (or
// the standard must-succeed sentence) followed by the error's description.
[[noreturn]] void step_failed(std::optional<std::string_view> context, check_site where);
template <class Step>
decltype(auto) must_succeed_impl(Step&& step, std::optional<std::string_view> context, check_site where) {
    try {
        return std::forward<Step>(step)();
    } catch (const case_failure&) {
        throw;
    } catch (...) {
        step_failed(context, where);  // inspects std::current_exception()
    }
}

[[noreturn]] void absent_value(check_site where);
template <class T>
T must_be_present_impl(std::optional<T> value, check_site where) {
    if (!value) absent_value(where);
    return std::move(*value);
}

}  // namespace detail

}  // namespace harness

// The checks. Their short spellings (require, require_equal, ...) come from
// harness/short_names.hpp, which a suite includes when it wants them; these
// prefixed names leave a suite's own identifiers alone.
//
// Each check's body is written once, in a HARNESS_DETAIL_ macro that both
// spellings expand to. It takes the call as written (`call`, whose length
// gives the check's column where the compiler reports the call's end) and
// the quoted condition, both quoted by the spelling itself: an argument
// passed on to another macro is expanded first, and would be quoted
// expanded.
#define HARNESS_DETAIL_SITE(call) ::harness::detail::site_of(::std::source_location::current(), sizeof(call) - 1)
#define HARNESS_DETAIL_REQUIRE(call, condition_text, condition, ...)                                                   \
    ::harness::detail::require_impl(static_cast<bool>(condition), condition_text,                                      \
                                    HARNESS_DETAIL_SITE(call) __VA_OPT__(, ) __VA_ARGS__)
#define HARNESS_DETAIL_REQUIRE_EQUAL(call, actual, expected, ...)                                                      \
    ::harness::detail::require_equal_impl((actual), (expected), HARNESS_DETAIL_SITE(call) __VA_OPT__(, ) __VA_ARGS__)
#define HARNESS_DETAIL_REQUIRE_NOT_EQUAL(call, actual, expected, pattern, ...)                                         \
    ::harness::detail::require_not_equal_impl((actual), (expected), HARNESS_DETAIL_SITE(call),                         \
                                              pattern __VA_OPT__(, ) __VA_ARGS__)
#define HARNESS_DETAIL_MUST_SUCCEED(call, context, ...)                                                                \
    ::harness::detail::must_succeed_impl([&]() -> decltype(auto) { return (__VA_ARGS__); }, context,                   \
                                         HARNESS_DETAIL_SITE(call))
#define HARNESS_DETAIL_MUST_BE_PRESENT(call, ...)                                                                      \
    ::harness::detail::must_be_present_impl((__VA_ARGS__), HARNESS_DETAIL_SITE(call))

// HARNESS_REQUIRE(condition) fails with "assertion failed: " + the condition
// as written; HARNESS_REQUIRE(condition, pattern, args...) fails with the
// filled pattern.
#define HARNESS_REQUIRE(condition, ...)                                                                                \
    HARNESS_DETAIL_REQUIRE("HARNESS_REQUIRE(" #condition __VA_OPT__(", " #__VA_ARGS__) ")", #condition,                \
                           condition __VA_OPT__(, ) __VA_ARGS__)

// HARNESS_REQUIRE_EQUAL(actual, expected[, pattern, args...]) and
// HARNESS_REQUIRE_NOT_EQUAL(actual, expected, pattern[, args...]): the two
// values in their diagnostic form when the check fails.
#define HARNESS_REQUIRE_EQUAL(actual, expected, ...)                                                                   \
    HARNESS_DETAIL_REQUIRE_EQUAL("HARNESS_REQUIRE_EQUAL(" #actual ", " #expected __VA_OPT__(", " #__VA_ARGS__) ")",    \
                                 actual, expected __VA_OPT__(, ) __VA_ARGS__)
#define HARNESS_REQUIRE_NOT_EQUAL(actual, expected, pattern, ...)                                                      \
    HARNESS_DETAIL_REQUIRE_NOT_EQUAL("HARNESS_REQUIRE_NOT_EQUAL(" #actual ", " #expected                               \
                                     ", " #pattern __VA_OPT__(", " #__VA_ARGS__) ")",                                  \
                                     actual, expected, pattern __VA_OPT__(, ) __VA_ARGS__)

// HARNESS_MUST_SUCCEED(expression) and HARNESS_MUST_SUCCEED_WITH("context",
// expression): the expression's value, or a failed case when it throws.
#define HARNESS_MUST_SUCCEED(...)                                                                                      \
    HARNESS_DETAIL_MUST_SUCCEED("HARNESS_MUST_SUCCEED(" #__VA_ARGS__ ")", ::std::nullopt, __VA_ARGS__)
#define HARNESS_MUST_SUCCEED_WITH(context, ...)                                                                        \
    HARNESS_DETAIL_MUST_SUCCEED("HARNESS_MUST_SUCCEED_WITH(" #context ", " #__VA_ARGS__ ")",                           \
                                ::std::string_view(context), __VA_ARGS__)

// HARNESS_MUST_BE_PRESENT(optional expression): the contained value, or a
// failed case.
#define HARNESS_MUST_BE_PRESENT(...)                                                                                   \
    HARNESS_DETAIL_MUST_BE_PRESENT("HARNESS_MUST_BE_PRESENT(" #__VA_ARGS__ ")", __VA_ARGS__)
