// Every check, with harness/checks.hpp the only header included: what the
// checks expand to needs nothing a suite did not include.

#include "harness/checks.hpp"

namespace {

// Offers just a test for presence and a dereference, so that the check for a present value can be
// compiled without including <optional>.
struct maybe {
    int held = 1;
    explicit operator bool() const { return true; }
    int operator*() const { return held; }
};

// Throws an int, which needs no exception header; the int return type lets a call stand where a
// value is expected.
int thrower() {
    throw 1;
}

// Nothing calls this function, hence the attribute: compiling it is the whole test, and checks
// that could not pass may stand here.
[[maybe_unused]] void every_check() {
    HARNESS_REQUIRE(1 < 2);
    HARNESS_REQUIRE(true, "pattern {}", 1);
    HARNESS_REQUIRE_EQUAL(1, 1);
    HARNESS_REQUIRE_EQUAL(2, 2, "pattern {} {}", 'c', "text");
    HARNESS_REQUIRE_NOT_EQUAL(1, 2);
    HARNESS_REQUIRE_THROWS(thrower());
    HARNESS_REQUIRE_THROWS_AS(thrower(), int);
    // The thrown int has no what(), yet the form that expects a message must still compile.
    HARNESS_REQUIRE_THROWS_WITH(thrower(), "text");
    HARNESS_REQUIRE_THROWS_WITH_AS(thrower(), "text", int);
    HARNESS_REQUIRE_NOTHROW(1 + 1);
    [[maybe_unused]] const int succeeded = HARNESS_MUST_SUCCEED(1 + 1);
    [[maybe_unused]] const int with_context = HARNESS_MUST_SUCCEED_WITH("context", 1 + 1);
    [[maybe_unused]] const int present = HARNESS_MUST_BE_PRESENT(maybe{});
    HARNESS_CHECK(1 != 2);
    HARNESS_CHECK_EQUAL(1.5, 1.5);
    HARNESS_CHECK_NOT_EQUAL(1u, 2u, "pattern");
    HARNESS_CHECK_THROWS(thrower());
    HARNESS_CHECK_THROWS_AS(thrower(), int);
    HARNESS_CHECK_THROWS_WITH(thrower(), "text");
    HARNESS_CHECK_THROWS_WITH_AS(thrower(), "text", int);
    HARNESS_CHECK_NOTHROW(1 + 1);
}

}  // namespace
