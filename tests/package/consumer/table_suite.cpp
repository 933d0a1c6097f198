// A suite whose table forgets one of its cases: the harness refuses to run
// it and names the case.

#include "harness/case.hpp"
#include "harness/checks.hpp"
#include "harness/main.hpp"

extern const harness::case_descriptor listed_case;
static const harness::case_descriptor* const cases[] = {&listed_case};

int main(int argc, char** argv) {
    harness::test_main_static(cases, argc, argv);
    return 0;
}

HARNESS_CASE(listed) {
    HARNESS_REQUIRE(true);
}
HARNESS_CASE(forgotten) {
    HARNESS_REQUIRE(true);
}
