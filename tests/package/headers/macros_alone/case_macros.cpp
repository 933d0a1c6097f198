// Every case macro, with harness/case.hpp the only header included: what
// the macros expand to needs nothing a suite did not include.

#include "harness/case.hpp"

HARNESS_CASE(plain) {}
HARNESS_IGNORED_CASE(ignored) {}
HARNESS_IGNORED_CASE(ignored_with_reason, "slow") {}
HARNESS_SHOULD_FAIL(fails) {}
HARNESS_SHOULD_FAIL(fails_with_message, "text") {}
HARNESS_BENCH(measured)(harness::bench_timer&) {}
HARNESS_TYPED_CASE(typed, T, int, double) { [[maybe_unused]] T value{}; }
HARNESS_TEST("named by a sentence") {}
HARNESS_SCENARIO("told in steps") {}
HARNESS_GROUP("group") {
    HARNESS_CASE(grouped) {}
    HARNESS_TEST("grouped by a sentence") {}
}
