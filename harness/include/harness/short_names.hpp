#pragma once
// The checks under their short names, for a suite that wants them and has
// no identifiers of its own by these names: require, require_equal,
// require_not_equal, must_succeed, must_succeed_with and must_be_present.
// They are macros, so include this header after every header that might use
// the names for something else (a member function `require`, say).
// Each expands exactly as its HARNESS_ counterpart in harness/checks.hpp, so
// conditions are quoted as written and positions are those of the call.

#include "harness/checks.hpp"

#define require(condition, ...)                                                                                        \
    ::harness::detail::require_impl(                                                                                   \
        static_cast<bool>(condition), #condition,                                                                      \
        ::harness::detail::site_of(::std::source_location::current(),                                                  \
                                   sizeof("require(" #condition __VA_OPT__(", " #__VA_ARGS__) ")") - 1) __VA_OPT__(, ) \
            __VA_ARGS__)

#define require_equal(actual, expected, ...)                                                                           \
    ::harness::detail::require_equal_impl(                                                                             \
        (actual), (expected),                                                                                          \
        ::harness::detail::site_of(::std::source_location::current(),                                                  \
                                   sizeof("require_equal(" #actual ", " #expected __VA_OPT__(", " #__VA_ARGS__) ")") - \
                                       1) __VA_OPT__(, ) __VA_ARGS__)

#define require_not_equal(actual, expected, pattern, ...)                                                              \
    ::harness::detail::require_not_equal_impl(                                                                         \
        (actual), (expected),                                                                                          \
        ::harness::detail::site_of(                                                                                    \
            ::std::source_location::current(),                                                                         \
            sizeof("require_not_equal(" #actual ", " #expected ", " #pattern __VA_OPT__(", " #__VA_ARGS__) ")") - 1),  \
        pattern __VA_OPT__(, ) __VA_ARGS__)

#define must_succeed(...)                                                                                              \
    ::harness::detail::must_succeed_impl(                                                                              \
        [&]() -> decltype(auto) { return (__VA_ARGS__); }, ::std::nullopt,                                             \
        ::harness::detail::site_of(::std::source_location::current(), sizeof("must_succeed(" #__VA_ARGS__ ")") - 1))
#define must_succeed_with(context, ...)                                                                                \
    ::harness::detail::must_succeed_impl(                                                                              \
        [&]() -> decltype(auto) { return (__VA_ARGS__); }, ::std::string_view(context),                                \
        ::harness::detail::site_of(::std::source_location::current(),                                                  \
                                   sizeof("must_succeed_with(" #context ", " #__VA_ARGS__ ")") - 1))

#define must_be_present(...)                                                                                           \
    ::harness::detail::must_be_present_impl(                                                                           \
        (__VA_ARGS__), ::harness::detail::site_of(::std::source_location::current(),                                   \
                                                  sizeof("must_be_present(" #__VA_ARGS__ ")") - 1))
