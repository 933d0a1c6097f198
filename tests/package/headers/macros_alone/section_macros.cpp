// Every section macro, with harness/section.hpp the only header included:
// what they expand to needs nothing a suite did not include.

#include "harness/section.hpp"

namespace {

[[maybe_unused]] void every_section() {
    HARNESS_SECTION("section") {}
    HARNESS_GIVEN("given") {
        HARNESS_AND_GIVEN("and given") {}
        HARNESS_WHEN("when") {
            HARNESS_AND_WHEN("and when") {}
            HARNESS_THEN("then") {}
            HARNESS_AND_THEN("and then") {}
        }
    }
}

}  // namespace
