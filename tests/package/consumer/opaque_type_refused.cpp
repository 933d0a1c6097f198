// Comparing a type the reports cannot show: one static assertion says
// what the type needs.

#include "harness/case.hpp"
#include "harness/checks.hpp"
#include "harness/main.hpp"

struct opaque {
    int value;
    bool operator==(const opaque&) const = default;
};

int main(int argc, char** argv) {
    harness::test_main(argc, argv);
    return 0;
}

HARNESS_CASE(compares_opaque_values) {
    HARNESS_REQUIRE_EQUAL(opaque{1}, opaque{1});
}
