// A suite written against the installed harness: one case that passes and
// one that is ignored, which is all it takes to show the package links.

#include <string>

#include "harness/case.hpp"
#include "harness/main.hpp"

// Last: it defines the check macros.
#include "harness/checks.hpp"

extern const harness::case_descriptor joins_words_case;
extern const harness::case_descriptor not_yet_case;

static const harness::case_descriptor* const cases[] = {&joins_words_case, &not_yet_case};

int main(int argc, char** argv) {
    harness::test_main_static(cases, argc, argv);
    return 0;
}

HARNESS_CASE(joins_words) {
    require_equal(std::string("hand") + "off", std::string("handoff"));
}

HARNESS_IGNORED_CASE(not_yet, "written later") {}
