// A two-case suite whose report has colored words: "ok" and "ignored".
// The color check runs it on pseudo-terminals and redirected.

#include "harness/case.hpp"
#include "harness/main.hpp"

extern const harness::case_descriptor passes_case;
extern const harness::case_descriptor waits_case;

static const harness::case_descriptor* const color_cases[] = {&passes_case, &waits_case};

int main(int argc, char** argv) {
    harness::test_main_static(color_cases, argc, argv);
    return 0;
}

HARNESS_CASE(passes) {}

HARNESS_IGNORED_CASE(waits, "not today") {}
