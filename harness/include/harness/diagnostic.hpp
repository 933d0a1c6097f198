#pragma once
// The diagnostic form of a value, as equality reports show it, and the
// filling of "{}" placeholders in messages, for a suite that wants either
// as a std::string. The checks do not need this header: they hand their
// values to the library as they are (harness/detail/shown_value.hpp).

#include <cstddef>
#include <string>
#include <string_view>

#include "harness/detail/shown_value.hpp"
#include "harness/text.hpp"

namespace harness {

namespace detail {

std::string quote_text(std::string_view text);
std::string quote_char(char c);
std::string quote_code_point(char32_t c);
std::string floating_text(float value);
std::string floating_text(double value);
std::string floating_text(long double value);
std::string address_text(const volatile void* pointer);

std::string shown_text(shown_value value);
std::string filled(text pattern, const shown_value* arguments, std::size_t count);

}  // namespace detail

// The diagnostic form used in equality reports (harness/README.md lists
// each kind): integers in decimal, texts quoted and escaped, absent
// optionals as None and present ones as Some(...), enumerations as their
// type and underlying value, ranges as [a, b], pairs and tuples as (a, b),
// a type's own harness_diagnostic(const T&), and any other type through
// its std::formatter (where the standard library has <format>) or its
// operator<<.
template <class T>
std::string diagnostic(const T& value) {
    return detail::shown_text(detail::shown(value));
}

// Formats a message: each "{}" is replaced by the next argument (texts as
// they are and characters as themselves, every other value in its
// diagnostic form); placeholders without an argument stay as written.
template <class... Args>
std::string fill(text pattern, const Args&... args) {
    const detail::shown_value shown_arguments[] = {detail::argument(args)..., detail::shown_value{}};
    return detail::filled(pattern, shown_arguments, sizeof...(Args));
}

}  // namespace harness
