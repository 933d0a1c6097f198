#pragma once
// The checks under their short names, for a suite that wants them and has
// no identifiers of its own by these names: require, require_equal,
// require_not_equal, must_succeed, must_succeed_with and must_be_present.
// They are macros, so include this header after every header that might use
// the names for something else (a member function `require`, say).
// Each expands to the same body as its HARNESS_ counterpart in
// harness/checks.hpp, quoting the condition as written and placing the
// position at the call, except that `require` never adds the operands of a
// comparison to its report.

#include "harness/checks.hpp"

// `require` reports exactly "assertion failed: " and the condition (or its
// message), whatever the condition: its failures are texts that reports
// fixed before HARNESS_REQUIRE learnt to show a comparison's operands.
#define require(...) HARNESS_DETAIL_REQUIRE_WHOLE(stop, "require(" #__VA_ARGS__ ")", #__VA_ARGS__, __VA_ARGS__)
#define require_equal(...) HARNESS_DETAIL_REQUIRE_EQUAL(stop, "require_equal(" #__VA_ARGS__ ")", "", __VA_ARGS__)
#define require_not_equal(...)                                                                                         \
    HARNESS_DETAIL_REQUIRE_NOT_EQUAL(stop, "require_not_equal(" #__VA_ARGS__ ")", "", __VA_ARGS__)
#define must_succeed(...) HARNESS_DETAIL_MUST_SUCCEED("must_succeed(" #__VA_ARGS__ ")", ::harness::text{}, __VA_ARGS__)
#define must_succeed_with(context, ...)                                                                                \
    HARNESS_DETAIL_MUST_SUCCEED("must_succeed_with(" #context ", " #__VA_ARGS__ ")", ::harness::text(context),         \
                                __VA_ARGS__)
#define must_be_present(...) HARNESS_DETAIL_MUST_BE_PRESENT("must_be_present(" #__VA_ARGS__ ")", __VA_ARGS__)
