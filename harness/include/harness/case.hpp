#pragma once
// Case descriptors and the macros that declare cases.

#include <cstddef>
#include <source_location>
#include <type_traits>

#include "harness/call_position.hpp"
#include "harness/macro_arguments.hpp"
#include "harness/text.hpp"

namespace harness {

enum class case_kind { unit, integration, doc_example, other };

enum class expected_failure { none, must_fail, must_fail_with_message };

// What a case wrapper hands back: success, or failure with a message. A
// failed check does not come back this way: it stops the body (checks.hpp).
struct case_result {
    bool success = true;
    text message;  // static text only
};

using case_wrapper = case_result (*)();

class bench_timer;
// The body of a benchmark: it measures through the timer (harness/bench.hpp).
using bench_function = void (*)(bench_timer&);

struct case_descriptor {
    text name;
    bool ignored = false;
    text ignore_reason;  // null (data() == nullptr) when none was given
    // Relative to the project root, '/'-separated as compiled; reports show
    // it in the platform's separators.
    text source_file;
    unsigned start_line = 0, start_col = 0, end_line = 0, end_col = 0;
    expected_failure should_fail = expected_failure::none;
    text expected_message;  // for must_fail_with_message
    case_kind kind = case_kind::integration;
    bool compile_fail = false;
    bool no_run = false;
    case_wrapper body = nullptr;
    bench_function bench = nullptr;  // set for benchmarks, whose body is null
};

// The wrapper of a body that returns nothing: reaching its end is success.
template <void (*Body)()>
case_result wrap_case() {
    Body();
    return {};
}

namespace detail {
// The column of the case's name in the macro call: just past the macro name
// and its "(". `call_tail` is the rest of the call after the name, as the
// preprocessor spells it (")" or ", reason)"), for finding the call's start
// from its end.
constexpr unsigned name_column(std::source_location where, text macro_and_paren, text name,
                               text call_tail) {
    return call_start_column(where, macro_and_paren.size() + name.size() + call_tail.size()) +
           static_cast<unsigned>(macro_and_paren.size());
}
constexpr case_descriptor describe(text name, std::source_location where, text macro_and_paren,
                                   text call_tail, case_wrapper body, bool ignored,
                                   text reason) {
    case_descriptor d;
    d.name = name;
    d.ignored = ignored;
    d.ignore_reason = reason;
    d.source_file = where.file_name();
    d.start_line = d.end_line = where.line();
    d.start_col = name_column(where, macro_and_paren, name, call_tail);
    d.end_col = d.start_col + static_cast<unsigned>(name.size());
    d.kind = case_kind::integration;
    d.body = body;
    return d;
}
consteval case_descriptor describe_should_fail(text name, std::source_location where,
                                               text macro_and_paren, text call_tail,
                                               case_wrapper body) {
    case_descriptor d = describe(name, where, macro_and_paren, call_tail, body, false, {});
    d.should_fail = expected_failure::must_fail;
    return d;
}
consteval case_descriptor describe_should_fail(text name, std::source_location where,
                                               text macro_and_paren, text call_tail,
                                               case_wrapper body, text expected_message) {
    case_descriptor d = describe(name, where, macro_and_paren, call_tail, body, false, {});
    d.should_fail = expected_failure::must_fail_with_message;
    d.expected_message = expected_message;
    return d;
}
consteval case_descriptor describe_bench(text name, std::source_location where,
                                         text macro_and_paren, bench_function bench) {
    case_descriptor d = describe(name, where, macro_and_paren, ")", nullptr, false, {});
    d.bench = bench;
    return d;
}
// A typed case's descriptor: its name shows the type (`name<int>`); its
// position is that of `name`, spelled `spelled_name` in the macro call.
// It and what it calls are constexpr, not consteval: clang 16 refuses a
// consteval call in the initializer of a variable template. constinit
// still makes every descriptor a constant.
constexpr case_descriptor describe_typed(text shown_name, text spelled_name,
                                         std::source_location where, text macro_and_paren,
                                         text call_tail, case_wrapper body) {
    case_descriptor d = describe(spelled_name, where, macro_and_paren, call_tail, body, false, {});
    d.name = shown_name;
    return d;
}

// The position of T in Types (the first, should it be listed twice).
template <class T, class... Types>
consteval std::size_t type_index() {
    std::size_t index = 0;
    static_cast<void>(((std::is_same_v<T, Types> ? true : (++index, false)) || ...));
    return index;
}
template <class T, class... Types>
inline constexpr std::size_t occurrences = (std::size_t{0} + ... + std::size_t{std::is_same_v<T, Types>});
template <class... Types>
inline constexpr bool distinct_types = ((occurrences<Types, Types...> == 1) && ...);

// "name<type>", with the type as the typed case's list spells it. A plain
// array (rather than a std::string) so that it is built at compile time
// and the descriptor pointing into it stays a constant.
template <std::size_t Size>
struct typed_case_name {
    char chars[Size];
    constexpr text view() const { return {chars, Size}; }
};
consteval std::size_t typed_case_name_size(text name, text types, std::size_t index) {
    return name.size() + 2 + argument_at(types, index, argument_commas::brackets_and_templates).size();
}
template <std::size_t Size>
consteval typed_case_name<Size> make_typed_case_name(text name, text types, std::size_t index) {
    const text type = argument_at(types, index, argument_commas::brackets_and_templates);
    typed_case_name<Size> shown{};
    std::size_t at = 0;
    for (char c : name) shown.chars[at++] = c;
    shown.chars[at++] = '<';
    for (char c : type) shown.chars[at++] = c;
    shown.chars[at] = '>';
    return shown;
}

// Each case macro registers its descriptor (a typed case, one per type)
// before main runs, so that the entry can refuse a table that forgets a
// case and a suite may do without a table. The nodes form a list threaded
// through these objects themselves: registering allocates nothing and
// depends on no other static's order.
struct case_registration {
    explicit case_registration(const case_descriptor& descriptor) noexcept;
    template <std::size_t Count>
    explicit case_registration(const case_descriptor* const (&listed)[Count]) noexcept
        : case_registration(listed, Count) {}
    case_registration(const case_descriptor* const* listed, std::size_t count) noexcept;
    case_registration(const case_registration&) = delete;
    case_registration& operator=(const case_registration&) = delete;

    const case_descriptor* single;  // the descriptor of a one-case registration
    const case_descriptor* const* descriptors;
    std::size_t count;
    const case_registration* next;
};
}  // namespace detail

}  // namespace harness

#define HARNESS_DETAIL_REGISTER(name)                                                                                  \
    static const ::harness::detail::case_registration name##_registration{name##_case};

// Declares the case `name`: a body `void name()` and its descriptor
// `name##_case`, which has external linkage so that a case table may stand
// before the cases (declare it there as `extern const harness::case_descriptor
// name_case;`), and registers it (harness/main.hpp). The descriptor's position is that of `name` in the macro call
// (which must stand on one line). Use as:
//     HARNESS_CASE(some_case) { ... }
#define HARNESS_CASE(name)                                                                                             \
    static void name();                                                                                                \
    extern const ::harness::case_descriptor name##_case;                                                               \
    constinit const ::harness::case_descriptor name##_case =                                                           \
        ::harness::detail::describe(#name, ::std::source_location::current(), "HARNESS_CASE(", ")",                    \
                                    &::harness::wrap_case<name>, false, ::harness::text{});                               \
    HARNESS_DETAIL_REGISTER(name)                                                                                      \
    static void name()

// Declares a case that only runs on request, with the reason (optional)
// shown beside it: HARNESS_IGNORED_CASE(name, "reason") or
// HARNESS_IGNORED_CASE(name).
#define HARNESS_IGNORED_CASE(name, ...)                                                                                \
    static void name();                                                                                                \
    extern const ::harness::case_descriptor name##_case;                                                               \
    constinit const ::harness::case_descriptor name##_case =                                                           \
        ::harness::detail::describe(#name, ::std::source_location::current(), "HARNESS_IGNORED_CASE(",                 \
                                    __VA_OPT__(", " #__VA_ARGS__) ")", &::harness::wrap_case<name>, true,              \
                                    ::harness::text(__VA_ARGS__)); \
    HARNESS_DETAIL_REGISTER(name)                                                                                      \
    static void name()

// Declares a case that passes only when its body fails (a failed check, a
// harness::fail or an escaping exception); with a message, only when the
// failure message contains it. Use as:
//     HARNESS_SHOULD_FAIL(name) { ... }  or  HARNESS_SHOULD_FAIL(name, "foo") { ... }
#define HARNESS_SHOULD_FAIL(name, ...)                                                                                 \
    static void name();                                                                                                \
    extern const ::harness::case_descriptor name##_case;                                                               \
    constinit const ::harness::case_descriptor name##_case = ::harness::detail::describe_should_fail(                  \
        #name, ::std::source_location::current(), "HARNESS_SHOULD_FAIL(", __VA_OPT__(", " #__VA_ARGS__) ")",           \
        &::harness::wrap_case<name> __VA_OPT__(, ::harness::text(__VA_ARGS__)));                                    \
    HARNESS_DETAIL_REGISTER(name)                                                                                      \
    static void name()

// Declares a benchmark; the parameter list follows the macro:
//     HARNESS_BENCH(name)(harness::bench_timer& timer) { timer.iter([] { ... }); }
// Benchmarks are measured with --bench; in other runs their body runs once,
// as a case.
#define HARNESS_BENCH(name)                                                                                            \
    static void name(::harness::bench_timer&);                                                                         \
    extern const ::harness::case_descriptor name##_case;                                                               \
    constinit const ::harness::case_descriptor name##_case =                                                           \
        ::harness::detail::describe_bench(#name, ::std::source_location::current(), "HARNESS_BENCH(", &name);          \
    HARNESS_DETAIL_REGISTER(name)                                                                                      \
    static void name

// Declares one case per listed type, each named `name<type>` (the type as
// written in the list) and selectable alone; in the body, `type_parameter`
// is the type:
//     HARNESS_TYPED_CASE(holds_its_values, T, int, double, std::string) { T value{}; ... }
// A type whose spelling holds a comma outside angle brackets needs an
// alias. Each descriptor is `name##_case<type>`; a case table lists them
// after the macro (GCC 12 links no variable template declared `extern`
// ahead of its definition).
#define HARNESS_TYPED_CASE(name, type_parameter, ...)                                                                  \
    template <class type_parameter>                                                                                    \
    static void name();                                                                                                \
    template <class harness_type>                                                                                      \
    static constexpr auto name##_shown_name =                                                                          \
        ::harness::detail::make_typed_case_name<::harness::detail::typed_case_name_size(                               \
            #name, #__VA_ARGS__, ::harness::detail::type_index<harness_type, __VA_ARGS__>())>(                         \
            #name, #__VA_ARGS__, ::harness::detail::type_index<harness_type, __VA_ARGS__>());                          \
    template <class harness_type>                                                                                      \
    constinit const ::harness::case_descriptor name##_case = ::harness::detail::describe_typed(                        \
        name##_shown_name<harness_type>.view(), #name, ::std::source_location::current(), "HARNESS_TYPED_CASE(",       \
        ", " #type_parameter ", " #__VA_ARGS__ ")", &::harness::wrap_case<name<harness_type>>);                        \
    template <class... harness_types>                                                                                  \
    struct name##_typed_cases {                                                                                        \
        static_assert(::harness::detail::distinct_types<harness_types...>,                                             \
                      "harness: a typed case lists the same type twice");                                              \
        static_assert(::harness::detail::argument_count(#__VA_ARGS__,                                                  \
                                                        ::harness::detail::argument_commas::brackets_and_templates) == \
                          sizeof...(harness_types),                                                                    \
                      "harness: the type names of a typed case cannot be told apart; name the types through aliases"); \
        static constexpr const ::harness::case_descriptor* descriptors[] = {&name##_case<harness_types>...};           \
    };                                                                                                                 \
    static const ::harness::detail::case_registration name##_registration{                                             \
        name##_typed_cases<__VA_ARGS__>::descriptors};                                                                 \
    template <class type_parameter>                                                                                    \
    static void name()
