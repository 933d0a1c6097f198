#pragma once
// How a check hands a value to the library for its failure report: the
// value's address and the one function that writes its kind of value. The
// header only tells the kinds apart; the writing itself (quoting, escaping,
// the shortest floating text, addresses) is compiled once in the library,
// so a check costs its case file the comparison and one call.
// Included by checks.hpp and diagnostic.hpp; nothing here is for a suite
// to use.

#include <cstddef>
#include <type_traits>
#include <version>

#if defined(__cpp_lib_format)
#include <format>
#endif

#include "harness/text.hpp"

// std::tuple_size and std::variant_size are how a pair, a tuple and a
// variant are recognised, std::nullopt_t and std::monostate by their types,
// and std::ostream is what operator<< writes to. libstdc++ (GCC, clang on
// Linux, mingw-w64) lets them be declared without <utility>, <optional>,
// <variant> and <iosfwd>, which would cost a case file more than the rest
// of this header (<iosfwd> alone brings the C library's <wchar.h>); a case
// file that holds such a value, or streams one, has included its header
// already. No default template argument is repeated here, so the
// standard's own declarations may come before or after these.
#if defined(__GLIBCXX__)
namespace std _GLIBCXX_VISIBILITY(default) {
_GLIBCXX_BEGIN_NAMESPACE_VERSION
template <typename>
struct tuple_size;
template <typename>
struct variant_size;
struct nullopt_t;
struct monostate;
template <class>
struct char_traits;
template <typename, typename>
class basic_ostream;
using ostream = basic_ostream<char, char_traits<char>>;
_GLIBCXX_END_NAMESPACE_VERSION
}  // namespace std
#else
#include <iosfwd>
#include <optional>
#include <utility>
#include <variant>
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
// Texts of the other character types, quoted as UTF-8; a unit that is no
// character (a lone surrogate, say) is shown escaped.
void write_quoted(diagnostic_sink& out, const wchar_t* units, std::size_t count);
void write_quoted(diagnostic_sink& out, const char16_t* units, std::size_t count);
void write_quoted(diagnostic_sink& out, const char32_t* units, std::size_t count);
void write_bool(diagnostic_sink& out, bool value);
void write_char(diagnostic_sink& out, char value);
void write_code_point(diagnostic_sink& out, char32_t value);
void write_signed(diagnostic_sink& out, long long value);
void write_unsigned(diagnostic_sink& out, unsigned long long value);
void write_floating(diagnostic_sink& out, float value);
void write_floating(diagnostic_sink& out, double value);
void write_floating(diagnostic_sink& out, long double value);
void write_address(diagnostic_sink& out, const volatile void* pointer);  // null as null
void write_byte(diagnostic_sink& out, unsigned char value);              // 0x2a
// The unit of a duration whose period is num/den seconds: "ms", "min", "[1/3]s".
void write_duration_unit(diagnostic_sink& out, long long num, long long den);
// The type named by `signature`, a type_signature<T>() below.
void write_type_name(diagnostic_sink& out, text signature);
// A value none of the forms below can show: its type, and that it cannot be shown.
void write_unshowable(diagnostic_sink& out, text signature);
// operator<< on a std::ostringstream the library owns.
void write_streamed(diagnostic_sink& out, const void* value, void (*stream)(std::ostream&, const void*));

// The compiler's name of this function, which names T; the library takes
// the type out (write_type_name).
template <class T>
const char* type_signature() {
#if defined(__GNUC__)
    return __PRETTY_FUNCTION__;
#else
    return __FUNCSIG__;
#endif
}

template <class T>
inline constexpr bool always_false = false;

template <class T>
concept character = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> ||
    std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;
template <class T>
concept wide_character = character<T> && !std::is_same_v<T, char>;

// std::string and std::string_view (and their kin over char), told by their
// traits, and the harness's own text; a char pointer or array reads as a C
// string. The same over the other character types.
template <class T>
concept string_class = std::is_same_v<T, text> || requires(const T& value) {
    typename T::traits_type;
    requires std::is_same_v<typename T::value_type, char>;
    static_cast<const char*>(value.data());
    static_cast<std::size_t>(value.size());
};
template <class T>
concept c_string = (std::is_pointer_v<T> || std::is_array_v<T>) && std::is_convertible_v<const T&, const char*>;
template <class T>
concept wide_string_class = requires(const T& value) {
    typename T::traits_type;
    requires wide_character<typename T::value_type>;
    static_cast<const typename T::value_type*>(value.data());
    static_cast<std::size_t>(value.size());
};
template <class T>
concept wide_c_string =
    (std::is_pointer_v<T> ||
     std::is_array_v<T>)&&wide_character<std::remove_cv_t<std::remove_pointer_t<std::decay_t<T>>>>&& std::
        is_convertible_v<const T&, const std::remove_cv_t<std::remove_pointer_t<std::decay_t<T>>>*>;

// std::optional and its like: empty or holding one value.
template <class T>
concept optional_like = requires(const T& value) {
    static_cast<bool>(value.has_value());
    *value;
    value.value();
    value.value_or(*value);
} && requires(T& value) { value.reset(); };

// std::variant: the index of the alternative it holds, and that alternative.
template <class T>
concept variant_like = requires(const T& value) {
    std::variant_size<T>::value;
    static_cast<std::size_t>(value.index());
    static_cast<bool>(value.valueless_by_exception());
};

// std::chrono::duration: a count of periods, each num/den seconds.
template <class T>
concept duration_like = requires(const T& value) {
    typename T::rep;
    typename T::period;
    static_cast<long long>(T::period::num);
    static_cast<long long>(T::period::den);
    value.count();
};

// std::filesystem::path, which is also a range of paths.
template <class T>
concept path_like = requires(const T& value) {
    typename T::string_type;
    value.native();
    value.u8string();
    value.root_name();
    static_cast<bool>(value.has_filename());
};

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
// Ranges whose elements are of their own type would recurse for ever; they
// are shown through their other means.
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

// A type's own diagnostic form, found by argument-dependent lookup: a
// `harness_diagnostic(const T&)` beside the type that returns its text.
template <class T>
concept customised = requires(const T& value) {
    harness_diagnostic(value);
    requires string_class<std::remove_cvref_t<decltype(harness_diagnostic(value))>> ||
        c_string<std::remove_cvref_t<decltype(harness_diagnostic(value))>>;
};

#if defined(__cpp_lib_format)
template <class T>
concept has_std_formatter = std::is_default_constructible_v<std::formatter<T, char>>;
#endif

// Which form a value takes, in the order they are tried.
enum class value_kind {
    customised,
    boolean,
    plain_char,
    code_unit,  // char8_t: a part of an encoded character, as a char
    code_point,
    byte,
    signed_integer,
    unsigned_integer,
    floating,
    enumeration,
    null_pointer,
    c_string,
    wide_c_string,
    string,
    wide_string,
    pointer,
    none,
    monostate,
    path,
    duration,
    optional,
    variant,
    range,
    tuple,
#if defined(__cpp_lib_format)
    formatted,
#endif
    streamed,
    unshowable,
};

template <class T>
consteval value_kind kind_of() {
    if constexpr (customised<T>)
        return value_kind::customised;
    else if constexpr (std::is_same_v<T, bool>)
        return value_kind::boolean;
    else if constexpr (std::is_same_v<T, char>)
        return value_kind::plain_char;
    else if constexpr (std::is_same_v<T, char8_t>)
        return value_kind::code_unit;
    else if constexpr (character<T>)
        return value_kind::code_point;
    else if constexpr (std::is_same_v<T, std::byte>)
        return value_kind::byte;
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        return value_kind::signed_integer;
    else if constexpr (std::is_integral_v<T>)
        return value_kind::unsigned_integer;
    else if constexpr (std::is_floating_point_v<T>)
        return value_kind::floating;
    else if constexpr (std::is_enum_v<T>)
        return value_kind::enumeration;
    else if constexpr (std::is_null_pointer_v<T>)
        return value_kind::null_pointer;
    else if constexpr (c_string<T>)
        return value_kind::c_string;
    else if constexpr (wide_c_string<T>)
        return value_kind::wide_c_string;
    else if constexpr (string_class<T>)
        return value_kind::string;
    else if constexpr (wide_string_class<T>)
        return value_kind::wide_string;
    else if constexpr (std::is_pointer_v<T>)
        return value_kind::pointer;
    else if constexpr (std::is_same_v<T, std::nullopt_t>)
        return value_kind::none;
    else if constexpr (std::is_same_v<T, std::monostate>)
        return value_kind::monostate;
    else if constexpr (path_like<T>)
        return value_kind::path;
    else if constexpr (duration_like<T>)
        return value_kind::duration;
    else if constexpr (optional_like<T>)
        return value_kind::optional;
    else if constexpr (variant_like<T>)
        return value_kind::variant;
    else if constexpr (shown_as_range<T>)
        return value_kind::range;
    else if constexpr (tuple_like<T>)
        return value_kind::tuple;
#if defined(__cpp_lib_format)
    else if constexpr (has_std_formatter<T>)
        return value_kind::formatted;
#endif
    else if constexpr (streamable<T>)
        return value_kind::streamed;
    else
        return value_kind::unshowable;
}

// Whether a value can be shown, its parts included.
template <class T>
consteval bool showable();
template <class T, std::size_t Index, std::size_t Count>
consteval bool elements_showable() {
    if constexpr (Index == Count)
        return true;
    else
        return showable<std::remove_cvref_t<decltype(get<Index>(range_reference<T>()))>>() &&
               elements_showable<T, Index + 1, Count>();
}
template <class T>
consteval bool showable() {
    constexpr value_kind kind = kind_of<T>();
    if constexpr (kind == value_kind::unshowable)
        return false;
    else if constexpr (kind == value_kind::optional)
        return showable<std::remove_cvref_t<decltype(*range_reference<T>())>>();
    else if constexpr (kind == value_kind::range)
        return showable<std::remove_cvref_t<decltype(first_of(range_reference<T>()))>>();
    else if constexpr (kind == value_kind::tuple)
        return elements_showable<T, 0, std::tuple_size<T>::value>();
    else if constexpr (kind == value_kind::variant)
        return elements_showable<T, 0, std::variant_size<T>::value>();
    else
        return true;
}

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
template <std::size_t Index, class T>
void write_alternative(diagnostic_sink& out, const T& value) {
    if constexpr (Index < std::variant_size<T>::value) {
        if (value.index() != Index) return write_alternative<Index + 1>(out, value);
        write_unsigned(out, Index);
        write_plain(out, ": ");
        write_shown(out, get<Index>(value));
    }
}

template <class Char>
std::size_t length_of(const Char* units) {
    std::size_t length = 0;
    while (units[length] != Char{}) ++length;
    return length;
}
template <class Char>
void write_units(diagnostic_sink& out, const Char* units, std::size_t count) {
    if constexpr (std::is_same_v<Char, char8_t>)
        write_quoted(out, text(reinterpret_cast<const char*>(units), count));
    else
        write_quoted(out, units, count);
}

// The diagnostic form used in equality reports (harness/README.md lists
// each kind): a type's own harness_diagnostic first, then the standard's
// kinds, then its std::formatter (where the standard library has <format>)
// or its operator<<.
template <class T>
void write_value(diagnostic_sink& out, const void* erased) {
    const T& value = *static_cast<const T*>(erased);
    constexpr value_kind kind = kind_of<T>();
    if constexpr (kind == value_kind::customised) {
        const auto& own = harness_diagnostic(value);
        if constexpr (c_string<std::remove_cvref_t<decltype(own)>>)
            write_plain(out, own);
        else
            write_plain(out, text(own.data(), own.size()));
    } else if constexpr (kind == value_kind::boolean) {
        write_bool(out, value);
    } else if constexpr (kind == value_kind::plain_char) {
        write_char(out, value);
    } else if constexpr (kind == value_kind::code_unit) {
        write_char(out, static_cast<char>(value));
    } else if constexpr (kind == value_kind::code_point) {
        write_code_point(out, static_cast<char32_t>(value));
    } else if constexpr (kind == value_kind::byte) {
        write_byte(out, static_cast<unsigned char>(value));
    } else if constexpr (kind == value_kind::signed_integer) {
        write_signed(out, value);
    } else if constexpr (kind == value_kind::unsigned_integer) {
        write_unsigned(out, value);
    } else if constexpr (kind == value_kind::floating) {
        write_floating(out, value);
    } else if constexpr (kind == value_kind::enumeration) {
        write_type_name(out, type_signature<T>());
        write_plain(out, "(");
        write_shown(out, +static_cast<std::underlying_type_t<T>>(value));
        write_plain(out, ")");
    } else if constexpr (kind == value_kind::null_pointer) {
        write_plain(out, "null");
    } else if constexpr (kind == value_kind::c_string) {
        const char* chars = value;
        if (chars == nullptr)
            write_plain(out, "null");
        else
            write_quoted(out, chars);
    } else if constexpr (kind == value_kind::wide_c_string) {
        const auto* units = +value;
        if (units == nullptr)
            write_plain(out, "null");
        else
            write_units(out, units, length_of(units));
    } else if constexpr (kind == value_kind::string) {
        write_quoted(out, text(value.data(), value.size()));
    } else if constexpr (kind == value_kind::wide_string) {
        write_units(out, value.data(), value.size());
    } else if constexpr (kind == value_kind::pointer) {
        if constexpr (std::is_function_v<std::remove_pointer_t<T>>)
            write_address(out, reinterpret_cast<const volatile void*>(value));
        else
            write_address(out, static_cast<const volatile void*>(value));
    } else if constexpr (kind == value_kind::none) {
        write_plain(out, "None");
    } else if constexpr (kind == value_kind::monostate) {
        write_plain(out, "monostate");
    } else if constexpr (kind == value_kind::path) {
        const auto utf8 = value.u8string();
        write_units(out, utf8.data(), utf8.size());
    } else if constexpr (kind == value_kind::duration) {
        write_shown(out, value.count());
        write_duration_unit(out, static_cast<long long>(T::period::num), static_cast<long long>(T::period::den));
    } else if constexpr (kind == value_kind::optional) {
        if (!value.has_value()) {
            write_plain(out, "None");
        } else {
            write_plain(out, "Some(");
            write_shown(out, *value);
            write_plain(out, ")");
        }
    } else if constexpr (kind == value_kind::variant) {
        write_plain(out, "variant(");
        if (value.valueless_by_exception())
            write_plain(out, "valueless");
        else
            write_alternative<0>(out, value);
        write_plain(out, ")");
    } else if constexpr (kind == value_kind::range) {
        write_plain(out, "[");
        bool first = true;
        for (const auto& element : value) {
            if (!first) write_plain(out, ", ");
            first = false;
            write_shown(out, element);
        }
        write_plain(out, "]");
    } else if constexpr (kind == value_kind::tuple) {
        write_plain(out, "(");
        write_elements<0>(out, value);
        write_plain(out, ")");
#if defined(__cpp_lib_format)
    } else if constexpr (kind == value_kind::formatted) {
        const auto formatted = std::format("{}", value);
        write_plain(out, text(formatted.data(), formatted.size()));
#endif
    } else if constexpr (kind == value_kind::streamed) {
        write_streamed(out, &value, [](std::ostream& stream, const void* streamed) {
            stream << *static_cast<const T*>(streamed);
        });
    } else {
        static_assert(always_false<T>,
                      "harness: this type cannot be shown in a failure report; give it an "
                      "`std::ostream& operator<<(std::ostream&, const T&)`, a `harness_diagnostic(const T&)` "
                      "beside it that returns its text (or a std::formatter where <format> exists)");
    }
}

// A bare check's operand: shown when it can be, else named by its type, so
// that comparing values no report can show still compiles.
template <class T>
void write_unshown(diagnostic_sink& out, const void*) {
    write_unshowable(out, type_signature<T>());
}
template <class T>
constexpr shown_value shown_operand(const T& value) {
    if constexpr (showable<std::remove_cv_t<T>>())
        return {&value, &write_value<std::remove_cv_t<T>>};
    else
        return {nullptr, &write_unshown<std::remove_cv_t<T>>};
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
