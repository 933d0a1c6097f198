#pragma once
// The diagnostic form of a value, as equality reports show it, and the
// filling of "{}" placeholders in check messages.

#include <concepts>
#include <cstddef>
#include <optional>
#include <ostream>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <version>

#if defined(__cpp_lib_format)
#include <format>
#endif

namespace harness {

namespace detail {

std::string quote_text(std::string_view text);
std::string quote_char(char c);
std::string quote_code_point(char32_t c);
std::string floating_text(float value);
std::string floating_text(double value);
std::string floating_text(long double value);
std::string address_text(const volatile void* pointer);

template <class T>
inline constexpr bool always_false = false;

template <class T>
concept character = std::same_as<T, char> || std::same_as<T, wchar_t> || std::same_as<T, char8_t> ||
    std::same_as<T, char16_t> || std::same_as<T, char32_t>;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Ranges whose elements are of their own type (std::filesystem::path) would
// recurse for ever; they are shown through their other means.
template <class T>
concept shown_as_range =
    std::ranges::input_range<const T> && !std::same_as<std::remove_cvref_t<std::ranges::range_value_t<const T>>, T>;

template <class T>
concept tuple_like = requires {
    std::tuple_size<T>::value;
};

template <class T>
concept streamable = requires(std::ostream& out, const T& value) {
    out << value;
};

#if defined(__cpp_lib_format)
template <class T>
concept has_std_formatter = std::is_default_constructible_v<std::formatter<T, char>>;
template <class T>
std::string format_value(const T& value) {
    return std::format("{}", value);
}
#else
// This standard library has no <format>: operator<< is the way to show a
// type of one's own.
template <class T>
concept has_std_formatter = false;
template <class T>
std::string format_value(const T&) {
    return {};
}
#endif

}  // namespace detail

// The diagnostic form used in equality reports: integers in decimal, texts
// quoted and escaped, absent optionals as None and present ones as
// Some(...), booleans as true/false, floating point in the shortest form
// that reads back to the same value, characters quoted ('b'), pointers as
// hexadecimal addresses (null as null), enumerations as their underlying
// value, ranges as [a, b], pairs and tuples as (a, b), and any other type
// through its std::formatter (where the standard library has <format>) or
// its operator<<.
template <class T>
std::string diagnostic(const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::same_as<V, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::same_as<V, char>) {
        return detail::quote_char(value);
    } else if constexpr (detail::character<V>) {
        return detail::quote_code_point(static_cast<char32_t>(value));
    } else if constexpr (std::is_integral_v<V>) {
        return std::to_string(value);
    } else if constexpr (std::is_floating_point_v<V>) {
        return detail::floating_text(value);
    } else if constexpr (std::is_enum_v<V>) {
        return std::to_string(+static_cast<std::underlying_type_t<V>>(value));
    } else if constexpr (std::is_null_pointer_v<V>) {
        return "null";
    } else if constexpr (std::convertible_to<const T&, std::string_view>) {
        if constexpr (std::is_pointer_v<V>) {
            if (value == nullptr) return "null";
        }
        return detail::quote_text(std::string_view(value));
    } else if constexpr (std::is_pointer_v<V>) {
        if (value == nullptr) return "null";
        if constexpr (std::is_function_v<std::remove_pointer_t<V>>)
            return detail::address_text(reinterpret_cast<const volatile void*>(value));
        else
            return detail::address_text(static_cast<const volatile void*>(value));
    } else if constexpr (detail::is_optional<V>::value) {
        return value ? "Some(" + diagnostic(*value) + ")" : std::string("None");
    } else if constexpr (detail::shown_as_range<V>) {
        std::string text = "[";
        bool first = true;
        for (const auto& element : value) {
            if (!first) text += ", ";
            first = false;
            text += diagnostic(element);
        }
        return text + "]";
    } else if constexpr (detail::tuple_like<V>) {
        return std::apply(
            [](const auto&... elements) {
                std::string text = "(";
                std::size_t index = 0;
                ((text += (index++ == 0 ? "" : ", ") + diagnostic(elements)), ...);
                return text + ")";
            },
            value);
    } else if constexpr (detail::has_std_formatter<V>) {
        return detail::format_value(value);
    } else if constexpr (detail::streamable<V>) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else {
        static_assert(
            detail::always_false<V>,
            "harness: this type cannot be shown in a failure report; give it an "
            "`std::ostream& operator<<(std::ostream&, const T&)` (or a std::formatter where <format> exists)");
        return {};
    }
}

namespace detail {

// A "{}" argument: texts as they are and characters as themselves, every
// other value in its diagnostic form (integers in decimal).
template <class T>
std::string text_argument(const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::convertible_to<const T&, std::string_view>) {
        if constexpr (std::is_pointer_v<V>) {
            if (value == nullptr) return "null";
        }
        return std::string(std::string_view(value));
    } else if constexpr (std::same_as<V, char>) {
        return std::string(1, value);
    } else {
        return diagnostic(value);
    }
}

}  // namespace detail

// Formats a message: each "{}" is replaced by the next argument (see
// detail::text_argument); placeholders without an argument stay as written.
inline std::string fill(std::string_view pattern) {
    return std::string(pattern);
}
template <class First, class... Rest>
std::string fill(std::string_view pattern, const First& first, const Rest&... rest) {
    const auto at = pattern.find("{}");
    if (at == std::string_view::npos) return std::string(pattern);
    return std::string(pattern.substr(0, at)) + detail::text_argument(first) +
           ::harness::fill(pattern.substr(at + 2), rest...);
}

}  // namespace harness
