// A suite for the reports CI systems read: one case of each result, the
// failing one with a message that holds what their formats must escape.
// The driver finds the failing check by the marker comment on its line.

#include <cstdint>

#include "harness/case.hpp"
#include "harness/checks.hpp"
#include "harness/main.hpp"
#include "harness/print.hpp"

// The sanitizers would turn the crash into a report and an exit status of
// their own: the crash itself is what the run must see.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
}
extern "C" const char* __tsan_default_options() {
    return "handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
}

HARNESS_CASE(a_passes) {
    harness::print("a quiet pass\n");
}

HARNESS_CASE(b_fails_a_check) {
    harness::print("written before the failure\n");
    HARNESS_REQUIRE(1 + 1 == 3, "first line: 100% sure, %0A stays\nsecond, line: x");  // failing check
}

HARNESS_IGNORED_CASE(c_is_ignored, "waits for the network") {}

HARNESS_CASE(d_crashes) {
    harness::print("about to write to an unmapped address\n");
    volatile std::uintptr_t unmapped = 16;
    *reinterpret_cast<volatile int*>(unmapped) = 1;
}

int main(int argc, char** argv) {
    harness::test_main(argc, argv);
}
