// A whole suite in one file, as the guide's first example writes it: one
// case and its main. Its preprocessed size is what package.preprocessed_size
// bounds.

#include "harness/case.hpp"
#include "harness/checks.hpp"
#include "harness/main.hpp"

int main(int argc, char** argv) {
    harness::test_main(argc, argv);
    return 0;
}

HARNESS_CASE(adds_numbers) { HARNESS_REQUIRE_EQUAL(2 + 2, 4); }
