#pragma once
// Case descriptors and the macros that declare cases.

#include <cstddef>
#include <source_location>
#include <type_traits>

#include "harness/detail/call_position.hpp"
#include "harness/detail/macro_arguments.hpp"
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
    // The HARNESS_GROUP the case stands in, which its name begins with
    // ("scan" of "scan::parses a number"); empty outside any group.
    text group;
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

// A case's name as reports show it: its group's in front, when it has one
// ("scan::parses a number"). Built at compile time, as typed case names are,
// so that the descriptor pointing into it stays a constant (constexpr
// rather than consteval for the typed cases' variable templates, as
// describe_typed is).
template <std::size_t Size>
struct grouped_name_chars {
    char chars[Size + 1];  // and a null, so that no name is a zero-sized array
    constexpr text view() const { return {chars, Size}; }
};
constexpr std::size_t grouped_name_size(text group, text name) {
    return group.empty() ? name.size() : group.size() + 2 + name.size();
}
template <std::size_t Size>
constexpr grouped_name_chars<Size> grouped_name(text group, text name) {
    grouped_name_chars<Size> shown{};
    std::size_t at = 0;
    for (char c : group) shown.chars[at++] = c;
    if (!group.empty()) {
        shown.chars[at++] = ':';
        shown.chars[at++] = ':';
    }
    for (char c : name) shown.chars[at++] = c;
    return shown;
}
// A descriptor as its macro made it, moved into the group it stands in.
constexpr case_descriptor in_group(case_descriptor d, text shown_name, text group) {
    d.name = shown_name;
    d.group = group;
    return d;
}
// The descriptor of a case named by a string literal, `spelled` as the
// macro call writes it (quotes and escapes included): its position is that
// of the literal's first character inside the quotes.
constexpr case_descriptor describe_sentence(text shown_name, text group, text spelled, std::source_location where,
                                            text macro_and_paren, case_wrapper body) {
    case_descriptor d = describe(spelled, where, macro_and_paren, ")", body, false, {});
    d.start_col += 1;
    d.end_col = d.start_col + static_cast<unsigned>(spelled.size() - 2);
    return in_group(d, shown_name, group);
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

// The group of the cases outside every HARNESS_GROUP: none. Each group
// declares a namespace of this name inside its own, which the cases in it
// find first.
namespace harness_detail_group {
inline constexpr ::harness::text name{};
}

// The group the macro stands in, named apart from any macro's parameters.
#define HARNESS_DETAIL_GROUP_NAME harness_detail_group::name
// The name `name_text` (a constant) shows in that group.
#define HARNESS_DETAIL_GROUPED_NAME(name_text)                                                                         \
    ::harness::detail::grouped_name<::harness::detail::grouped_name_size(HARNESS_DETAIL_GROUP_NAME, name_text)>(      \
        HARNESS_DETAIL_GROUP_NAME, name_text)

// Declares the case `name`: a body `void name()` and its descriptor
// `name##_case`, which has external linkage so that a case table may stand
// before the cases (declare it there as `extern const harness::case_descriptor
// name_case;`), and registers it (harness/main.hpp). The descriptor's position is that of `name` in the macro call
// (which must stand on one line). Use as:
//     HARNESS_CASE(some_case) { ... }
#define HARNESS_CASE(name)                                                                                             \
    static void name();                                                                                                \
    static constexpr auto name##_case_name = HARNESS_DETAIL_GROUPED_NAME(#name);                                      \
    extern const ::harness::case_descriptor name##_case;                                                               \
    constinit const ::harness::case_descriptor name##_case = ::harness::detail::in_group(                             \
        ::harness::detail::describe(#name, ::std::source_location::current(), "HARNESS_CASE(", ")",                    \
                                    &::harness::wrap_case<name>, false, ::harness::text{}),                           \
        name##_case_name.view(), HARNESS_DETAIL_GROUP_NAME);                                                          \
    HARNESS_DETAIL_REGISTER(name)                                                                                      \
    static void name()

// Declares a case that only runs on request, with the reason (optional)
// shown beside it: HARNESS_IGNORED_CASE(name, "reason") or
// HARNESS_IGNORED_CASE(name).
#define HARNESS_IGNORED_CASE(name, ...)                                                                                \
    static void name();                                                                                                \
    static constexpr auto name##_case_name = HARNESS_DETAIL_GROUPED_NAME(#name);                                      \
    extern const ::harness::case_descriptor name##_case;                                                               \
    constinit const ::harness::case_descriptor name##_case = ::harness::detail::in_group(                             \
        ::harness::detail::describe(#name, ::std::source_location::current(), "HARNESS_IGNORED_CASE(",                 \
                                    __VA_OPT__(", " #__VA_ARGS__) ")", &::harness::wrap_case<name>, true,              \
                                    ::harness::text(__VA_ARGS__)),                                                     \
        name##_case_name.view(), HARNESS_DETAIL_GROUP_NAME);                                                          \
    HARNESS_DETAIL_REGISTER(name)                                                                                      \
    static void name()

// Declares a case that passes only when its body fails (a failed check, a
// harness::fail or an escaping exception); with a message, only when the
// failure message contains it. Use as:
//     HARNESS_SHOULD_FAIL(name) { ... }  or  HARNESS_SHOULD_FAIL(name, "foo") { ... }
#define HARNESS_SHOULD_FAIL(name, ...)                                                                                 \
    static void name();                                                                                                \
    static constexpr auto name##_case_name = HARNESS_DETAIL_GROUPED_NAME(#name);                                      \
    extern const ::harness::case_descriptor name##_case;                                                               \
    constinit const ::harness::case_descriptor name##_case = ::harness::detail::in_group(                             \
        ::harness::detail::describe_should_fail(#name, ::std::source_location::current(), "HARNESS_SHOULD_FAIL(",      \
                                                __VA_OPT__(", " #__VA_ARGS__) ")",                                     \
                                                &::harness::wrap_case<name> __VA_OPT__(, ::harness::text(__VA_ARGS__))), \
        name##_case_name.view(), HARNESS_DETAIL_GROUP_NAME);                                                          \
    HARNESS_DETAIL_REGISTER(name)                                                                                      \
    static void name()

// Declares a case named by a sentence, a string literal:
//     HARNESS_TEST("parses a decimal integer") { ... }
// The name is what every report, filter, --exact and CTest test shows; the
// body is a function of a name of its own, unique in the file. Its
// descriptor has no name to list in a case table: a suite of such cases
// runs through harness::test_main. Two cases of one name are refused when
// the suite starts.
#define HARNESS_TEST(name)                                                                                             \
    HARNESS_DETAIL_TEST_ID(HARNESS_DETAIL_CONCAT(harness_test_, __COUNTER__), "HARNESS_TEST(", #name, "" name)

// Declares a case named "Scenario: " + the sentence, whose body is told in
// steps: HARNESS_GIVEN, HARNESS_WHEN and HARNESS_THEN (harness/section.hpp).
#define HARNESS_SCENARIO(name)                                                                                         \
    HARNESS_DETAIL_TEST_ID(HARNESS_DETAIL_CONCAT(harness_test_, __COUNTER__), "HARNESS_SCENARIO(", #name,            \
                           "Scenario: " name)

// Expands the counter in `id` before HARNESS_DETAIL_TEST pastes onto it.
#define HARNESS_DETAIL_TEST_ID(id, macro_and_paren, spelled, name) HARNESS_DETAIL_TEST(id, macro_and_paren, spelled, name)
#define HARNESS_DETAIL_TEST(id, macro_and_paren, spelled, name)                                                        \
    static_assert(sizeof(name) > 1, "harness: a case's name is empty");                                               \
    static void id();                                                                                                  \
    static constexpr auto id##_name = HARNESS_DETAIL_GROUPED_NAME(name);                                               \
    static constinit const ::harness::case_descriptor id##_case = ::harness::detail::describe_sentence(               \
        id##_name.view(), HARNESS_DETAIL_GROUP_NAME, spelled, ::std::source_location::current(), macro_and_paren,     \
        &::harness::wrap_case<id>);                                                                                    \
    HARNESS_DETAIL_REGISTER(id)                                                                                        \
    static void id()

// Puts the cases of the block that follows in the group `name` (a string
// literal): each case's name begins with it, "scan::parses a number", so
// that the filter `scan::` selects them, and the XML output file gives it
// as their classname. Groups nest ("scan::numbers::..."). At namespace
// scope:
//     HARNESS_GROUP("scan") {
//         HARNESS_TEST("parses a decimal integer") { ... }
//         HARNESS_CASE(refuses_letters) { ... }
//     }
// The block is a namespace of a name of its own: a case table names the
// descriptors of a HARNESS_CASE in it through that namespace, so a suite
// with groups is best run through harness::test_main.
#define HARNESS_GROUP(name) HARNESS_DETAIL_GROUP(HARNESS_DETAIL_CONCAT(harness_group_, __COUNTER__), name)
#define HARNESS_DETAIL_GROUP(scope, group_name)                                                                        \
    namespace scope {                                                                                                  \
    static_assert(sizeof("" group_name) > 1, "harness: a group's name is empty");                                     \
    static constexpr auto harness_group_chars = HARNESS_DETAIL_GROUPED_NAME("" group_name);                           \
    namespace harness_detail_group {                                                                                   \
    static constexpr ::harness::text name = harness_group_chars.view();                                               \
    }                                                                                                                  \
    }                                                                                                                  \
    namespace scope

// Declares a benchmark; the parameter list follows the macro:
//     HARNESS_BENCH(name)(harness::bench_timer& timer) { timer.iter([] { ... }); }
// Benchmarks are measured with --bench; in other runs their body runs once,
// as a case.
#define HARNESS_BENCH(name)                                                                                            \
    static void name(::harness::bench_timer&);                                                                         \
    static constexpr auto name##_case_name = HARNESS_DETAIL_GROUPED_NAME(#name);                                      \
    extern const ::harness::case_descriptor name##_case;                                                               \
    constinit const ::harness::case_descriptor name##_case = ::harness::detail::in_group(                             \
        ::harness::detail::describe_bench(#name, ::std::source_location::current(), "HARNESS_BENCH(", &name),          \
        name##_case_name.view(), HARNESS_DETAIL_GROUP_NAME);                                                          \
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
    static constexpr auto name##_case_name = HARNESS_DETAIL_GROUPED_NAME(name##_shown_name<harness_type>.view());      \
    template <class harness_type>                                                                                      \
    constinit const ::harness::case_descriptor name##_case = ::harness::detail::in_group(                             \
        ::harness::detail::describe_typed(name##_shown_name<harness_type>.view(), #name,                               \
                                          ::std::source_location::current(), "HARNESS_TYPED_CASE(",                    \
                                          ", " #type_parameter ", " #__VA_ARGS__ ")",                                  \
                                          &::harness::wrap_case<name<harness_type>>),                                  \
        name##_case_name<harness_type>.view(), HARNESS_DETAIL_GROUP_NAME);                                            \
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
