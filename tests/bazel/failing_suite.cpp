// A suite with one failing case among passing ones, for the Bazel stage to
// check that the failing case's shard fails and its JUnit file names it.
#include <cstdlib>

#include "harness/main.hpp"
#include "harness/short_names.hpp"

HARNESS_CASE(passes_first) {}
HARNESS_CASE(fails_on_purpose) {
    require(false, "this case fails on purpose");
}
HARNESS_CASE(passes_second) {}
HARNESS_CASE(passes_third) {}

int main(int argc, char** argv) {
    harness::test_main(argc, argv);
    return 0;
}
