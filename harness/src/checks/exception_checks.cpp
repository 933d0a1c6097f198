// The exception checks (HARNESS_REQUIRE_THROWS... and HARNESS_CHECK_THROWS...,
// harness/checks.hpp): what the expression threw against what was expected.

#include <exception>
#include <optional>
#include <string>

#include "platform/exception_type.hpp"
#include "checks/check_failures.hpp"
#include "harness/checks.hpp"
#include "harness/diagnostic.hpp"

namespace harness::detail {

namespace {

// What an expression threw: its type and, for a std::exception, what().
struct thrown_exception {
    std::string type;
    std::optional<std::string> what;
};

// Call inside a catch block.
thrown_exception current_thrown() {
    thrown_exception thrown{platform::current_exception_type(), std::nullopt};
    try {
        throw;
    } catch (const std::exception& error) {
        thrown.what = error.what();
    } catch (...) {}
    return thrown;
}

std::string described(const thrown_exception& thrown) {
    return thrown.what ? thrown.type + ": " + quote_text(*thrown.what) : thrown.type;
}

}  // namespace

void check_throws(on_failure mode, check_site where, text quoted, checked_expression expression,
                  const expected_exception& expected) {
    // The quoted arguments split as the preprocessor split them: the
    // expression's own commas stay in it, and the message and the type, when
    // expected, are the last arguments.
    constexpr auto commas = argument_commas::preprocessor;
    const std::size_t count = argument_count(quoted, commas);
    const std::size_t trailing = (expected.is_expected_type ? 1 : 0) + (expected.message.data() ? 1 : 0);
    std::string expectation =
        "expected `" + std::string(arguments_up_to(quoted, count - trailing, commas)) + "` to throw " +
        (expected.is_expected_type ? std::string(argument_at(quoted, count - 1, commas)) : std::string("an exception"));
    if (expected.message.data()) expectation += " with the message " + quote_text(expected.message);

    std::optional<std::string> failure;
    try {
        expression.run(expression.code);
        failure = expectation + ", but nothing was thrown";
    } catch (const case_failure&) {
        throw;  // a check failed inside the expression: the case's failure, not the expression's exception
    } catch (...) {
        const thrown_exception thrown = current_thrown();
        if (expected.is_expected_type && !expected.is_expected_type()) {
            failure = expectation + ", but it threw " + described(thrown);
        } else if (expected.message.data() && !thrown.what) {
            failure = expectation + ", but it threw " + thrown.type + ", which has no message";
        } else if (expected.message.data() && *thrown.what != std::string_view(expected.message)) {
            failure = expectation + ", but it threw " + thrown.type +
                      " with another message\n  left: " + quote_text(*thrown.what) +
                      "\n right: " + quote_text(expected.message);
        }
    }
    if (failure) check_failed(mode, std::move(*failure), where);
}

void check_nothrow(on_failure mode, check_site where, text quoted, checked_expression expression) {
    std::optional<std::string> failure;
    try {
        expression.run(expression.code);
    } catch (const case_failure&) {
        throw;
    } catch (...) {
        failure = "expected `" + std::string(trimmed_argument(quoted)) + "` not to throw, but it threw " +
                  described(current_thrown());
    }
    if (failure) check_failed(mode, std::move(*failure), where);
}

}  // namespace harness::detail
