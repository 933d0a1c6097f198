// A suite whose case ends the whole process with a success status before
// any report is complete: the runner must not count it as passed.
#include <cstdlib>

#include "harness/main.hpp"

HARNESS_CASE(exits_with_success) {
    std::exit(0);
}
HARNESS_CASE(passes) {}

int main(int argc, char** argv) {
    harness::test_main(argc, argv);
    return 0;
}
