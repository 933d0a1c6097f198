#pragma once
// How a check hands a value to the library for its failure report: the
// value's address and the one function that writes its kind of value. The
// header only tells the kinds apart; the writing itself (quoting, escaping,
// the shortest floating text, addresses) is compiled once in the library,
// so a check costs its case file the comparison and one call.
// Included by checks.hpp and diagnostic.hpp; nothing here is for a suite
// to use.

#include <cstddef>
#include <iosfwd>
#include <type_traits>
#include <version>

#if defined(__cpp_lib_format)
#include <format>
#endif

#include "harness/text.hpp"

// std::tuple_size is how a pair or a tuple is recognised. libstdc++ (GCC,
// clang on Linux, mingw-w64) lets it be declared without <utility>, which
// would cost a case file more than the rest of this header.
#if defined(__GLIBCXX__)
namespace std _GLIBCXX_VISIBILITY(default) {
_GLIBCXX_BEGIN_NAMESPACE_VERSION
template <typename>
struct tuple_size;
_GLIBCXX_END_NAMESPACE_VERSION
}  // namespace std
#else
#include <utility>
#endif

namespace harness::detail {

// Where a value's diagnostic form is written (the library's string).
class diagnostic_sink;
using value_writer = void (*)(diagnostic_sink& out, const void* value);

// A value as a report shows it.
struct shown_value {
    const void* value;
    value_writer write;
};

void write_plain(diagnostic_sink& out, text plain);
void write_quoted(diagnostic_sink& out, text quoted);
void write_bool(diagnostic_sink& out, bool value);
void write_char(diagnostic_sink& out, char value);
void write_code_point(diagnostic_sink& out, char32_t value);
void write_signed(diagnostic_sink& out, long long value);
void write_unsigned(diagnostic_sink& out, unsigned long long value);
void write_floating(diagnostic_sink& out, float value);
void write_floating(diagnostic_sink& out, double value);
void write_floating(diagnostic_sink& out, long double value);
void write_address(diagnostic_sink& out, const volatile void* pointer);  // null as null
// operator<< on a std::ostringstream the library owns.
void write_streamed(diagnostic_sink& out, const void* value, void (*stream)(std::ostream&, const void*));

template <class T>
inline constexpr bool always_false = false;

template <class T>
concept character = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> ||
    std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

// std::string and std::string_view (and their kin over char), told by their
// traits, and the harness's own text; a char pointer or array reads as a C
// string.
template <class T>
concept string_class = std::is_same_v<T, text> || requires(const T& value) {
    typename T::traits_type;
    requires std::is_same_v<typename T::value_type, char>;
    static_cast<const char*>(value.data());
    static_cast<std::size_t>(value.size());
};
template <class T>
concept c_string = (std::is_pointer_v<T> || std::is_array_v<T>) && std::is_convertible_v<const T&, const char*>;

// std::optional and its like: empty or holding one value.
template <class T>
concept optional_like = requires(const T& value) {
    static_cast<bool>(value.has_value());
    *value;
    value.value();
    value.value_or(*value);
} && requires(T& value) { value.reset(); };

template <class T>
concept member_range = requires(const T& value) {
    value.begin();
    value.end();
};
template <class T>
concept free_range = requires(const T& value) {
    begin(value);
    end(value);
};
template <class T>
concept any_range = std::is_array_v<T> || member_range<T> || free_range<T>;
template <class T>
const T& range_reference();  // only named in unevaluated operands
template <class T>
    requires std::is_array_v<T>
const std::remove_extent_t<T>& first_of(const T&);
template <class T>
    requires(!std::is_array_v<T> && member_range<T>)
decltype(*range_reference<T>().begin()) first_of(const T&);
template <class T>
    requires(!std::is_array_v<T> && !member_range<T> && free_range<T>)
decltype(*begin(range_reference<T>())) first_of(const T&);
// Ranges whose elements are of their own type (std::filesystem::path) would
// recurse for ever; they are shown through their other means.
template <class T>
concept shown_as_range =
    any_range<T> && !std::is_same_v<std::remove_cvref_t<decltype(first_of(range_reference<T>()))>, T>;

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
#endif

template <class T>
void write_value(diagnostic_sink& out, const void* erased);

template <class T>
constexpr shown_value shown(const T& value) {
    return {&value, &write_value<std::remove_cvref_t<T>>};
}
template <class T>
void write_shown(diagnostic_sink& out, const T& value) {
    write_value<std::remove_cvref_t<T>>(out, &value);
}

template <std::size_t Index, class T>
void write_elements(diagnostic_sink& out, const T& value) {
    if constexpr (Index < std::tuple_size<T>::value) {
        if (Index != 0) write_plain(out, ", ");
        write_shown(out, get<Index>(value));
        write_elements<Index + 1>(out, value);
    }
}

// The diagnostic form used in equality reports: integers in decimal, texts
// quoted and escaped, absent optionals as None and present ones as
// Some(...), booleans as true/false, floating point in the shortest form
// that reads back to the same value, characters quoted ('b'), pointers as
// hexadecimal addresses (null as null), enumerations as their underlying
// value, ranges as [a, b], pairs and tuples as (a, b), and any other type
// through its std::formatter (where the standard library has <format>) or
// its operator<<.
template <class T>
void write_value(diagnostic_sink& out, const void* erased) {
    const T& value = *static_cast<const T*>(erased);
    if constexpr (std::is_same_v<T, bool>) {
        write_bool(out, value);
    } else if constexpr (std::is_same_v<T, char>) {
        write_char(out, value);
    } else if constexpr (character<T>) {
        write_code_point(out, static_cast<char32_t>(value));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        write_signed(out, value);
    } else if constexpr (std::is_integral_v<T>) {
        write_unsigned(out, value);
    } else if constexpr (std::is_floating_point_v<T>) {
        write_floating(out, value);
    } else if constexpr (std::is_enum_v<T>) {
        write_shown(out, +static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_null_pointer_v<T>) {
        write_plain(out, "null");
    } else if constexpr (c_string<T>) {
        const char* chars = value;
        if (chars == nullptr)
            write_plain(out, "null");
        else
            write_quoted(out, chars);
    } else if constexpr (string_class<T>) {
        write_quoted(out, text(value.data(), value.size()));
    } else if constexpr (std::is_pointer_v<T>) {
        if constexpr (std::is_function_v<std::remove_pointer_t<T>>)
            write_address(out, reinterpret_cast<const volatile void*>(value));
        else
            write_address(out, static_cast<const volatile void*>(value));
    } else if constexpr (optional_like<T>) {
        if (!value.has_value()) {
            write_plain(out, "None");
        } else {
            write_plain(out, "Some(");
            write_shown(out, *value);
            write_plain(out, ")");
        }
    } else if constexpr (shown_as_range<T>) {
        write_plain(out, "[");
        bool first = true;
        for (const auto& element : value) {
            if (!first) write_plain(out, ", ");
            first = false;
            write_shown(out, element);
        }
        write_plain(out, "]");
    } else if constexpr (tuple_like<T>) {
        write_plain(out, "(");
        write_elements<0>(out, value);
        write_plain(out, ")");
#if defined(__cpp_lib_format)
    } else if constexpr (has_std_formatter<T>) {
        const auto formatted = std::format("{}", value);
        write_plain(out, text(formatted.data(), formatted.size()));
#endif
    } else if constexpr (streamable<T>) {
        write_streamed(out, &value, [](std::ostream& stream, const void* streamed) {
            stream << *static_cast<const T*>(streamed);
        });
    } else {
        static_assert(
            always_false<T>,
            "harness: this type cannot be shown in a failure report; give it an "
            "`std::ostream& operator<<(std::ostream&, const T&)` (or a std::formatter where <format> exists)");
    }
}

// A "{}" argument of a message: texts as they are and characters as
// themselves, every other value in its diagnostic form.
template <class T>
void write_argument(diagnostic_sink& out, const void* erased) {
    const T& value = *static_cast<const T*>(erased);
    if constexpr (c_string<T>) {
        const char* chars = value;
        write_plain(out, chars == nullptr ? text("null") : text(chars));
    } else if constexpr (string_class<T>) {
        write_plain(out, text(value.data(), value.size()));
    } else if constexpr (std::is_same_v<T, char>) {
        write_plain(out, text(&value, 1));
    } else {
        write_value<T>(out, erased);
    }
}
template <class T>
constexpr shown_value argument(const T& value) {
    return {&value, &write_argument<std::remove_cvref_t<T>>};
}

}  // namespace harness::detail
