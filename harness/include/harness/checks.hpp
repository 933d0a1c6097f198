#pragma once
// Check helpers for case bodies. A failed HARNESS_REQUIRE... check stops
// the body at once by throwing harness::case_failure, which deliberately
// does not derive from std::exception so that a body's own
// catch (const std::exception&) cannot swallow it; destructors release what
// the body holds on the way out. A failed HARNESS_CHECK... check is
// recorded and the body goes on.

#include <cstddef>
#include <source_location>
#include <type_traits>

#include "harness/detail/call_position.hpp"
#include "harness/detail/macro_arguments.hpp"
#include "harness/detail/shown_value.hpp"
#include "harness/text.hpp"

namespace harness {

// What a failed HARNESS_REQUIRE... check throws (harness/case_failure.hpp
// defines it, for a body that names it in a catch).
struct case_failure;

// Fails the case at once with `message`.
[[noreturn]] void fail(text message, std::source_location where);

namespace detail {

// Where a check stands: its position, with the column of the check's name.
struct check_site {
    std::source_location where;
    unsigned column;
};
constexpr check_site site_of(const std::source_location& where, std::size_t spelled_length) {
    return {where, call_start_column(where, spelled_length)};
}

// What a failed check does to its case: a HARNESS_REQUIRE... check stops
// it, a HARNESS_CHECK... check records the failure and lets it go on.
enum class on_failure : bool { stop, go_on };

// Each failure below is reported by the library. Stopping throws
// case_failure. Going on reports the failure in the running case's output
// at once and fails the case when its body ends; on a thread that runs no
// case nothing could keep the failure, so there it throws too.

// "assertion failed: " + the condition as written.
void condition_failed(on_failure mode, text condition_text, check_site where);
// The message's pattern with each "{}" filled by the next argument.
void message_failed(on_failure mode, text pattern, const shown_value* arguments, std::size_t count,
                    check_site where);

// A bare check's condition, taken apart where its outermost operator is a
// comparison, so that its report can show both operands. The check puts
// `condition_start{} <=>` before the condition: <=> binds looser than the
// arithmetic and the shifts an operand is usually made of and tighter than
// the six comparisons, so the start takes the left operand, and a
// comparison after it the right one (and unlike <= it draws no warning
// about a comparison inside another). Any other condition (`a && b`, a
// call, a bare value) ends up as itself or as a left operand alone, which
// converts to bool as the condition would.
//
// Each operand is evaluated once and held where it lies (a reference,
// alive to the end of the check's full expression), and the operands are
// compared by the language's own operator.
struct condition_start {};

// A volatile operand is read once, into a copy.
template <class T>
using held_operand = std::conditional_t<std::is_volatile_v<T>, std::remove_cv_t<T>, const T&>;

// The six comparisons. Each compares as written; failing that, through
// non-const references (an operator== that is a non-const member, which
// the condition as written could call on its operands; clang finds such a
// call ambiguous with its reverse unless the member is named). A literal
// zero on the right (`p == 0`, `a <=> b < 0`) is no value of its own: it
// reaches the check as a null pointer, and is compared as nullptr.
//
// An operand's conversions, signed to unsigned among them, are the
// language's: the warnings they would give at the check's condition
// (-Wsign-compare, -Wsign-conversion) are the suite's business there, not
// in this header's instantiation, so they are off here.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#endif
// `way` says which of the three compares L and R (0: none does).
// clang-format off
#define HARNESS_DETAIL_COMPARISON(name, op)                                                                            \
    struct name {                                                                                                      \
        template <class L, class R>                                                                                    \
        static constexpr int way = requires(const L& left, const R& right) { left op right; } ? 1                      \
                                 : requires(L& left, R& right) { left op right; } ? 2                                  \
                                 : requires(L& left, R& right) { left.operator op(right); } ? 3                        \
                                 : 0;                                                                                  \
        template <class L, class R>                                                                                    \
        static constexpr bool apply(const L& left, const R& right) {                                                   \
            if constexpr (way<L, R> == 1)                                                                              \
                return static_cast<bool>(left op right);                                                               \
            else if constexpr (way<L, R> == 2)                                                                         \
                return static_cast<bool>(const_cast<L&>(left) op const_cast<R&>(right));                               \
            else                                                                                                       \
                return static_cast<bool>(const_cast<L&>(left).operator op(const_cast<R&>(right)));                     \
        }                                                                                                              \
    };
// clang-format on
HARNESS_DETAIL_COMPARISON(equal_to, ==)
HARNESS_DETAIL_COMPARISON(not_equal_to, !=)
HARNESS_DETAIL_COMPARISON(less, <)
HARNESS_DETAIL_COMPARISON(less_equal, <=)
HARNESS_DETAIL_COMPARISON(greater, >)
HARNESS_DETAIL_COMPARISON(greater_equal, >=)
#undef HARNESS_DETAIL_COMPARISON

// A taken-apart operand or outcome, which is never the right operand of a
// comparison taken apart (the reversed candidates of C++20 would ask).
template <class T>
concept decomposed = requires {
    typename T::harness_decomposed;
};

template <class Comparison, class L, class R>
concept comparable_by = !decomposed<R> && Comparison::template way<L, R> != 0;

// What a literal zero as the right operand is shown as.
inline constexpr int literal_zero = 0;
struct null_argument;  // a literal zero converts to a pointer to it, and no other int does

// A comparison taken apart: its operands and its outcome. Its bool is
// explicit, so that it stays no value a library template may compare on
// (`3 == std::optional<int>(3)` finds std::optional's operator through the
// left operand, and would find it twice); `a == b && c` and `a == b ? x : y`
// convert it as C++ converts a condition, and a chain such as `a < b < c`
// compares the outcome on, as C++ does.
template <class Left, class Right>
struct compared {
    using harness_decomposed = void;
    held_operand<Left> left;
    held_operand<Right> right;
    bool holds;
    constexpr explicit operator bool() const { return holds; }

#define HARNESS_DETAIL_CHAIN(op)                                                                                       \
    template <class Next>                                                                                              \
    friend constexpr auto operator op(const compared& outcome, const Next& next) -> decltype(true op next) {           \
        return outcome.holds op next;                                                                                  \
    }
    HARNESS_DETAIL_CHAIN(==)
    HARNESS_DETAIL_CHAIN(!=)
    HARNESS_DETAIL_CHAIN(<)
    HARNESS_DETAIL_CHAIN(<=)
    HARNESS_DETAIL_CHAIN(>)
    HARNESS_DETAIL_CHAIN(>=)
    HARNESS_DETAIL_CHAIN(&)
    HARNESS_DETAIL_CHAIN(|)
    HARNESS_DETAIL_CHAIN(^)
#undef HARNESS_DETAIL_CHAIN
};

template <class Left>
struct left_operand {
    using harness_decomposed = void;
    held_operand<Left> left;

    // `a && b`, `a || b`, `a ? b : c`, and a condition with no comparison.
    constexpr explicit operator bool() const { return static_cast<bool>(left); }

// clang-format off
#define HARNESS_DETAIL_COMPARE(op, comparison)                                                                         \
    template <class Right>                                                                                             \
        requires comparable_by<comparison, std::remove_cvref_t<held_operand<Left>>,                                    \
                               std::remove_cvref_t<held_operand<Right>>>                                               \
    friend constexpr compared<Left, Right> operator op(const left_operand& operand, const Right& right) {              \
        compared<Left, Right> outcome{operand.left, right, false};                                                     \
        outcome.holds = comparison::apply(outcome.left, outcome.right);                                                \
        return outcome;                                                                                                \
    }                                                                                                                  \
    template <class L = Left>                                                                                          \
        requires(comparison::template way<std::remove_cvref_t<held_operand<L>>, decltype(nullptr)> == 1)               \
    friend constexpr compared<Left, int> operator op(const left_operand& operand, null_argument*) {                    \
        return {operand.left, literal_zero, comparison::apply(operand.left, nullptr)};                                 \
    }
// clang-format on
    HARNESS_DETAIL_COMPARE(==, equal_to)
    HARNESS_DETAIL_COMPARE(!=, not_equal_to)
    HARNESS_DETAIL_COMPARE(<, less)
    HARNESS_DETAIL_COMPARE(<=, less_equal)
    HARNESS_DETAIL_COMPARE(>, greater)
    HARNESS_DETAIL_COMPARE(>=, greater_equal)
#undef HARNESS_DETAIL_COMPARE

    // `flags & mask`, whose precedence is below the comparisons', and
    // `a <=> b == 0`: the value C++ gives, to be compared on or converted to
    // bool as the condition.
#define HARNESS_DETAIL_BITWISE(op)                                                                                     \
    template <class Right>                                                                                             \
    friend constexpr auto operator op(const left_operand& operand, const Right& right)                                 \
        -> decltype(range_reference<std::remove_cvref_t<held_operand<Left>>>() op right) {                             \
        return operand.left op right;                                                                                  \
    }
    HARNESS_DETAIL_BITWISE(&)
    HARNESS_DETAIL_BITWISE(|)
    HARNESS_DETAIL_BITWISE(^)
    HARNESS_DETAIL_BITWISE(<=>)
#undef HARNESS_DETAIL_BITWISE
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

template <class T>
constexpr left_operand<T> operator<=>(condition_start, const T& left) {
    return {left};
}

// A failed bare comparison: the first line as for any condition (or the
// filled message), then the two operands as the equality checks show them.
struct comparison_failure {
    text condition;
    shown_value left, right;
    text pattern;  // null: no message
    const shown_value* arguments;
    std::size_t argument_count;
};
void comparison_failed(on_failure mode, const comparison_failure& failure, check_site where);

template <class Condition>
void require_impl(on_failure mode, check_site where, text condition_text, const Condition& condition) {
    if (!static_cast<bool>(condition)) condition_failed(mode, condition_text, where);
}
template <class Condition, class... Args>
void require_impl(on_failure mode, check_site where, text, const Condition& condition, text pattern,
                  const Args&... args) {
    if (!static_cast<bool>(condition)) {
        const shown_value shown_arguments[] = {argument(args)..., shown_value{}};
        message_failed(mode, pattern, shown_arguments, sizeof...(Args), where);
    }
}
template <class Left, class Right>
void require_impl(on_failure mode, check_site where, text condition_text, const compared<Left, Right>& condition) {
    if (!condition.holds)
        comparison_failed(
            mode, {condition_text, shown_operand(condition.left), shown_operand(condition.right), {}, nullptr, 0},
            where);
}
template <class Left, class Right, class... Args>
void require_impl(on_failure mode, check_site where, text condition_text, const compared<Left, Right>& condition,
                  text pattern, const Args&... args) {
    if (!condition.holds) {
        const shown_value shown_arguments[] = {argument(args)..., shown_value{}};
        comparison_failed(mode,
                          {condition_text, shown_operand(condition.left), shown_operand(condition.right), pattern,
                           shown_arguments, sizeof...(Args)},
                          where);
    }
}

// A failed equality check: "==" or "!=", the two values, and the message
// (a pattern and its arguments) when the check has one. The check's
// arguments are quoted as written, and the report shows the first two
// beside their values; the text is empty for the HARNESS_REQUIRE_ forms,
// whose reports are exactly the three lines.
struct equality_failure {
    text op;
    shown_value left, right;
    text pattern;  // null: no message
    const shown_value* arguments;
    std::size_t argument_count;
    text quoted;
    std::size_t quoted_count;
};
void equality_failed(on_failure mode, const equality_failure& failure, check_site where);

// Integers of different signedness compare by value (-1 is not 4294967295u);
// everything else through its own ==.
template <class A, class E>
bool values_equal(const A& actual, const E& expected) {
    if constexpr (std::is_integral_v<A> && std::is_integral_v<E> && !std::is_same_v<A, bool> &&
                  !std::is_same_v<E, bool> && !character<A> && !character<E> &&
                  std::is_signed_v<A> != std::is_signed_v<E>) {
        if constexpr (std::is_signed_v<A>)
            return actual >= 0 && static_cast<std::make_unsigned_t<A>>(actual) == expected;
        else
            return expected >= 0 && actual == static_cast<std::make_unsigned_t<E>>(expected);
    } else {
        return actual == expected;
    }
}

template <class A, class E>
void require_equal_impl(on_failure mode, check_site where, text quoted, const A& actual, const E& expected) {
    if (!values_equal(actual, expected))
        equality_failed(mode, {"==", shown(actual), shown(expected), {}, nullptr, 0, quoted, 2}, where);
}
template <class A, class E, class... Args>
void require_equal_impl(on_failure mode, check_site where, text quoted, const A& actual, const E& expected,
                        text pattern, const Args&... args) {
    if (!values_equal(actual, expected)) {
        const shown_value shown_arguments[] = {argument(args)..., shown_value{}};
        equality_failed(mode,
                        {"==", shown(actual), shown(expected), pattern, shown_arguments, sizeof...(Args), quoted,
                         3 + sizeof...(Args)},
                        where);
    }
}
template <class A, class E>
void require_not_equal_impl(on_failure mode, check_site where, text quoted, const A& actual, const E& expected) {
    if (values_equal(actual, expected))
        equality_failed(mode, {"!=", shown(actual), shown(expected), {}, nullptr, 0, quoted, 2}, where);
}
template <class A, class E, class... Args>
void require_not_equal_impl(on_failure mode, check_site where, text quoted, const A& actual, const E& expected,
                            text pattern, const Args&... args) {
    if (values_equal(actual, expected)) {
        const shown_value shown_arguments[] = {argument(args)..., shown_value{}};
        equality_failed(mode,
                        {"!=", shown(actual), shown(expected), pattern, shown_arguments, sizeof...(Args), quoted,
                         3 + sizeof...(Args)},
                        where);
    }
}

// The expression of an exception check, run by the library: a reference to
// the caller's lambda, without <functional>.
struct checked_expression {
    void (*run)(const void* code);
    const void* code;
};
template <class Code>
checked_expression expression_of(const Code& code) {
    return {[](const void* erased) { (*static_cast<const Code*>(erased))(); }, &code};
}

// Whether the exception being handled is an Exception (call inside a catch
// block). Instantiated in the caller, which alone knows the type.
template <class Exception>
bool current_exception_is() {
    try {
        throw;
    } catch (const Exception&) {
        return true;
    } catch (...) {
        return false;
    }
}

// What an exception check expects beside an exception: its type, its
// what(), both or neither. The check's quoted arguments end with the
// message and then the type, when they are expected.
struct expected_exception {
    bool (*is_expected_type)() = nullptr;  // null: any type
    text message;                          // null: any; else what() must equal it
};
void check_throws(on_failure mode, check_site where, text quoted, checked_expression expression,
                  const expected_exception& expected);
void check_nothrow(on_failure mode, check_site where, text quoted, checked_expression expression);

// Runs a step; an exception it throws fails the case with "context: " (or
// the standard must-succeed sentence, for a null context) followed by the
// error's description. A failed check inside the step goes on as it is.
[[noreturn]] void step_failed(text context, check_site where);
template <class Step>
decltype(auto) must_succeed_impl(Step&& step, text context, check_site where) {
    try {
        return static_cast<Step&&>(step)();
    } catch (...) {
        step_failed(context, where);  // inspects the exception being handled
    }
}

[[noreturn]] void absent_value(check_site where);
// The value an optional holds: moved out of a temporary, copied out of
// anything else.
template <class Optional>
auto must_be_present_impl(Optional&& value, check_site where) -> std::remove_cvref_t<decltype(*value)> {
    if (!value) absent_value(where);
    return *static_cast<Optional&&>(value);
}

}  // namespace detail

}  // namespace harness

// The checks. Their short spellings (require, require_equal, ...) come from
// harness/short_names.hpp, which a suite includes when it wants them; these
// prefixed names leave a suite's own identifiers alone.
//
// Each check's body is written once, in a HARNESS_DETAIL_ macro that every
// spelling expands to. It takes the call as written (`call`, whose length
// gives the check's column where the compiler reports the call's end) and
// the quoted arguments, both quoted by the spelling itself: an argument
// passed on to another macro is expanded first, and would be quoted
// expanded.
#define HARNESS_DETAIL_SITE(call) ::harness::detail::site_of(::std::source_location::current(), sizeof(call) - 1)
#define HARNESS_DETAIL_MODE(mode) ::harness::detail::on_failure::mode
#define HARNESS_DETAIL_REQUIRE(mode, call, quoted, ...)                                                                \
    ::harness::detail::require_impl(HARNESS_DETAIL_MODE(mode), HARNESS_DETAIL_SITE(call), quoted,                      \
                                    ::harness::detail::condition_start{} <=> __VA_ARGS__)
// The condition whole: its report is the condition (or the message) alone.
#define HARNESS_DETAIL_REQUIRE_WHOLE(mode, call, quoted, ...)                                                          \
    ::harness::detail::require_impl(HARNESS_DETAIL_MODE(mode), HARNESS_DETAIL_SITE(call), quoted, __VA_ARGS__)
#define HARNESS_DETAIL_REQUIRE_EQUAL(mode, call, quoted, ...)                                                          \
    ::harness::detail::require_equal_impl(HARNESS_DETAIL_MODE(mode), HARNESS_DETAIL_SITE(call), quoted, __VA_ARGS__)
#define HARNESS_DETAIL_REQUIRE_NOT_EQUAL(mode, call, quoted, ...)                                                      \
    ::harness::detail::require_not_equal_impl(HARNESS_DETAIL_MODE(mode), HARNESS_DETAIL_SITE(call), quoted, __VA_ARGS__)
#define HARNESS_DETAIL_MUST_SUCCEED(call, context, ...)                                                                \
    ::harness::detail::must_succeed_impl([&]() -> decltype(auto) { return (__VA_ARGS__); }, context,                   \
                                         HARNESS_DETAIL_SITE(call))
#define HARNESS_DETAIL_MUST_BE_PRESENT(call, ...)                                                                      \
    ::harness::detail::must_be_present_impl((__VA_ARGS__), HARNESS_DETAIL_SITE(call))
// `expression` comes in parentheses, which keep its own commas.
#define HARNESS_DETAIL_THROWS(mode, call, quoted, expression, is_expected_type, message)                               \
    ::harness::detail::check_throws(HARNESS_DETAIL_MODE(mode), HARNESS_DETAIL_SITE(call), quoted,                      \
                                    ::harness::detail::expression_of([&] { static_cast<void>(expression); }),          \
                                    ::harness::detail::expected_exception{is_expected_type, message})
#define HARNESS_DETAIL_THROWS_AS(mode, call, quoted, ...)                                                              \
    HARNESS_DETAIL_THROWS(mode, call, quoted, (HARNESS_DETAIL_ALL_BUT_LAST(__VA_ARGS__)),                              \
                          &::harness::detail::current_exception_is<HARNESS_DETAIL_LAST(__VA_ARGS__)>, ::harness::text{})
#define HARNESS_DETAIL_THROWS_WITH(mode, call, quoted, ...)                                                            \
    HARNESS_DETAIL_THROWS(mode, call, quoted, (HARNESS_DETAIL_ALL_BUT_LAST(__VA_ARGS__)), nullptr,                     \
                          ::harness::text(HARNESS_DETAIL_LAST(__VA_ARGS__)))
#define HARNESS_DETAIL_THROWS_WITH_AS(mode, call, quoted, ...)                                                         \
    HARNESS_DETAIL_THROWS(                                                                                             \
        mode, call, quoted, (HARNESS_DETAIL_ALL_BUT_LAST(HARNESS_DETAIL_ALL_BUT_LAST(__VA_ARGS__))),                   \
        &::harness::detail::current_exception_is<HARNESS_DETAIL_LAST(__VA_ARGS__)>,                                    \
        ::harness::text(HARNESS_DETAIL_LAST(HARNESS_DETAIL_ALL_BUT_LAST(__VA_ARGS__))))
#define HARNESS_DETAIL_NOTHROW(mode, call, quoted, expression)                                                         \
    ::harness::detail::check_nothrow(HARNESS_DETAIL_MODE(mode), HARNESS_DETAIL_SITE(call), quoted,                     \
                                     ::harness::detail::expression_of([&] { static_cast<void>(expression); }))

// Every check takes its arguments whole, so that a braced or templated
// argument (`std::map<int, int>{{1, 2}}`) reaches C++ as written; each
// reports its own position.
//
// Checks that stop the case when they fail.
//
// HARNESS_REQUIRE(condition) fails with "assertion failed: " + the condition
// as written; HARNESS_REQUIRE(condition, pattern, args...) fails with the
// filled pattern.
#define HARNESS_REQUIRE(...)                                                                                           \
    HARNESS_DETAIL_REQUIRE(stop, "HARNESS_REQUIRE(" #__VA_ARGS__ ")", #__VA_ARGS__, __VA_ARGS__)

// HARNESS_REQUIRE_EQUAL(actual, expected[, pattern, args...]) and
// HARNESS_REQUIRE_NOT_EQUAL(actual, expected[, pattern, args...]): the two
// values in their diagnostic form when the check fails.
#define HARNESS_REQUIRE_EQUAL(...)                                                                                     \
    HARNESS_DETAIL_REQUIRE_EQUAL(stop, "HARNESS_REQUIRE_EQUAL(" #__VA_ARGS__ ")", "", __VA_ARGS__)
#define HARNESS_REQUIRE_NOT_EQUAL(...)                                                                                 \
    HARNESS_DETAIL_REQUIRE_NOT_EQUAL(stop, "HARNESS_REQUIRE_NOT_EQUAL(" #__VA_ARGS__ ")", "", __VA_ARGS__)

// HARNESS_MUST_SUCCEED(expression) and HARNESS_MUST_SUCCEED_WITH("context",
// expression): the expression's value, or a failed case when it throws.
#define HARNESS_MUST_SUCCEED(...)                                                                                      \
    HARNESS_DETAIL_MUST_SUCCEED("HARNESS_MUST_SUCCEED(" #__VA_ARGS__ ")", ::harness::text{}, __VA_ARGS__)
#define HARNESS_MUST_SUCCEED_WITH(context, ...)                                                                        \
    HARNESS_DETAIL_MUST_SUCCEED("HARNESS_MUST_SUCCEED_WITH(" #context ", " #__VA_ARGS__ ")",                           \
                                ::harness::text(context), __VA_ARGS__)

// HARNESS_MUST_BE_PRESENT(optional expression): the contained value, or a
// failed case.
#define HARNESS_MUST_BE_PRESENT(...)                                                                                   \
    HARNESS_DETAIL_MUST_BE_PRESENT("HARNESS_MUST_BE_PRESENT(" #__VA_ARGS__ ")", __VA_ARGS__)

// HARNESS_REQUIRE_THROWS(expression): fails unless the expression throws.
// HARNESS_REQUIRE_THROWS_AS(expression, type): ... a `type` (or a type
// derived from it). HARNESS_REQUIRE_THROWS_WITH(expression, "text"): ... an
// exception whose what() is "text". HARNESS_REQUIRE_THROWS_WITH_AS(expression,
// "text", type): both. HARNESS_REQUIRE_NOTHROW(expression): fails when it
// throws. A failed check inside the expression is not an exception of the
// expression: it goes on to fail the case as it would anywhere.
#define HARNESS_REQUIRE_THROWS(...)                                                                                    \
    HARNESS_DETAIL_THROWS(stop, "HARNESS_REQUIRE_THROWS(" #__VA_ARGS__ ")", #__VA_ARGS__, (__VA_ARGS__), nullptr,      \
                          ::harness::text{})
#define HARNESS_REQUIRE_THROWS_AS(...)                                                                                 \
    HARNESS_DETAIL_THROWS_AS(stop, "HARNESS_REQUIRE_THROWS_AS(" #__VA_ARGS__ ")", #__VA_ARGS__, __VA_ARGS__)
#define HARNESS_REQUIRE_THROWS_WITH(...)                                                                               \
    HARNESS_DETAIL_THROWS_WITH(stop, "HARNESS_REQUIRE_THROWS_WITH(" #__VA_ARGS__ ")", #__VA_ARGS__, __VA_ARGS__)
#define HARNESS_REQUIRE_THROWS_WITH_AS(...)                                                                            \
    HARNESS_DETAIL_THROWS_WITH_AS(stop, "HARNESS_REQUIRE_THROWS_WITH_AS(" #__VA_ARGS__ ")", #__VA_ARGS__, __VA_ARGS__)
#define HARNESS_REQUIRE_NOTHROW(...)                                                                                   \
    HARNESS_DETAIL_NOTHROW(stop, "HARNESS_REQUIRE_NOTHROW(" #__VA_ARGS__ ")", #__VA_ARGS__, (__VA_ARGS__))

// Checks that record their failure and let the case go on; it fails when
// its body ends, its report listing each failure in order. Their messages
// are those of the HARNESS_REQUIRE_ forms; a failed HARNESS_CHECK_EQUAL or
// HARNESS_CHECK_NOT_EQUAL also shows each expression as written beside its
// value.
#define HARNESS_CHECK(...) HARNESS_DETAIL_REQUIRE(go_on, "HARNESS_CHECK(" #__VA_ARGS__ ")", #__VA_ARGS__, __VA_ARGS__)
#define HARNESS_CHECK_EQUAL(...)                                                                                       \
    HARNESS_DETAIL_REQUIRE_EQUAL(go_on, "HARNESS_CHECK_EQUAL(" #__VA_ARGS__ ")", #__VA_ARGS__, __VA_ARGS__)
#define HARNESS_CHECK_NOT_EQUAL(...)                                                                                   \
    HARNESS_DETAIL_REQUIRE_NOT_EQUAL(go_on, "HARNESS_CHECK_NOT_EQUAL(" #__VA_ARGS__ ")", #__VA_ARGS__, __VA_ARGS__)
#define HARNESS_CHECK_THROWS(...)                                                                                      \
    HARNESS_DETAIL_THROWS(go_on, "HARNESS_CHECK_THROWS(" #__VA_ARGS__ ")", #__VA_ARGS__, (__VA_ARGS__), nullptr,       \
                          ::harness::text{})
#define HARNESS_CHECK_THROWS_AS(...)                                                                                   \
    HARNESS_DETAIL_THROWS_AS(go_on, "HARNESS_CHECK_THROWS_AS(" #__VA_ARGS__ ")", #__VA_ARGS__, __VA_ARGS__)
#define HARNESS_CHECK_THROWS_WITH(...)                                                                                 \
    HARNESS_DETAIL_THROWS_WITH(go_on, "HARNESS_CHECK_THROWS_WITH(" #__VA_ARGS__ ")", #__VA_ARGS__, __VA_ARGS__)
#define HARNESS_CHECK_THROWS_WITH_AS(...)                                                                              \
    HARNESS_DETAIL_THROWS_WITH_AS(go_on, "HARNESS_CHECK_THROWS_WITH_AS(" #__VA_ARGS__ ")", #__VA_ARGS__, __VA_ARGS__)
#define HARNESS_CHECK_NOTHROW(...)                                                                                     \
    HARNESS_DETAIL_NOTHROW(go_on, "HARNESS_CHECK_NOTHROW(" #__VA_ARGS__ ")", #__VA_ARGS__, (__VA_ARGS__))
