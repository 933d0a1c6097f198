// A suite on the harness whose cases end in every way a case can end other
// than by its own result, for a driver to run one at a time next to cases
// that pass or are still running. Each misbehaving case first makes a
// temporary directory, which the run must remove however the case ends.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "harness/case.hpp"
#include "harness/main.hpp"
#include "harness/print.hpp"
#include "harness/short_names.hpp"
#include "platform/temp_dir.hpp"

extern const harness::case_descriptor aborts_case;
extern const harness::case_descriptor exits_with_0_case;
extern const harness::case_descriptor exits_with_3_case;
extern const harness::case_descriptor hangs_case;
extern const harness::case_descriptor overflows_the_stack_case;
extern const harness::case_descriptor passes_quickly_case;
#if !defined(_WIN32)  // the Windows C runtime used here has no quick_exit
extern const harness::case_descriptor quick_exits_case;
#endif
extern const harness::case_descriptor segfaults_case;
extern const harness::case_descriptor terminates_case;
extern const harness::case_descriptor waits_long_case;

// Ascending by name, as the harness expects its table.
static const harness::case_descriptor* const cases[] = {
    &aborts_case,      &exits_with_0_case,        &exits_with_3_case,
    &hangs_case,       &overflows_the_stack_case, &passes_quickly_case,
#if !defined(_WIN32)
    &quick_exits_case,
#endif
    &segfaults_case,   &terminates_case,          &waits_long_case,
};

namespace {

// Wine gives a Windows program the temporary directory of its registry,
// whatever TMP says in the Unix environment that started it: a driver
// names the directory in this variable instead.
void use_temporary_directory_of_driver() {
    const char* directory = std::getenv("ENDING_SUITE_TMP");
    if (directory == nullptr) return;
#if defined(_WIN32)
    _putenv_s("TMP", directory);
#else
    setenv("TMPDIR", directory, 1);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    use_temporary_directory_of_driver();
    harness::test_main_static(cases, argc, argv);
    return 0;
}

namespace {

// Bounded only so that a broken run still ends.
void wait_a_long_time() {
    std::this_thread::sleep_for(std::chrono::minutes(2));
}

// The clue a report must keep: what the case wrote before it went wrong.
void say_what_comes(const char* what) {
    harness::print(std::string("about to ") + what + "\n");
}

// Each frame keeps a buffer the optimiser cannot drop, and the call is not
// in tail position, so the recursion really uses stack. The bound, which a
// 2 MiB stack never reaches, only tells the compiler it may end.
volatile int bottomless = 1 << 30;

int recurse(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (depth == bottomless) return 0;
    return recurse(depth + 1) + frame[0];
}

}  // namespace

HARNESS_CASE(passes_quickly) {
    say_what_comes("pass");
}

HARNESS_CASE(waits_long) {
    const auto sandbox = platform::temp_dir::create();
    wait_a_long_time();
}

HARNESS_CASE(segfaults) {
    const auto sandbox = platform::temp_dir::create();
    say_what_comes("write to an unmapped address");
    // Not null itself: UBSan would report a store to null before the fault.
    volatile std::uintptr_t unmapped = 16;
    *reinterpret_cast<volatile int*>(unmapped) = 1;
}

HARNESS_CASE(aborts) {
    const auto sandbox = platform::temp_dir::create();
    say_what_comes("abort");
    std::abort();
}

HARNESS_CASE(terminates) {
    const auto sandbox = platform::temp_dir::create();
    say_what_comes("terminate");
    try {
        throw std::runtime_error("nobody catches this");
    } catch (...) {
        std::terminate();
    }
}

HARNESS_CASE(overflows_the_stack) {
    const auto sandbox = platform::temp_dir::create();
    say_what_comes("overflow the stack");
    std::printf("%d\n", recurse(0));
}

HARNESS_CASE(exits_with_0) {
    const auto sandbox = platform::temp_dir::create();
    say_what_comes("exit");
    std::exit(0);
}

HARNESS_CASE(exits_with_3) {
    const auto sandbox = platform::temp_dir::create();
    say_what_comes("exit");
    std::exit(3);
}

#if !defined(_WIN32)
HARNESS_CASE(quick_exits) {
    const auto sandbox = platform::temp_dir::create();
    say_what_comes("quick_exit");
    std::quick_exit(4);
}
#endif

HARNESS_CASE(hangs) {
    const auto sandbox = platform::temp_dir::create();
    say_what_comes("hang");
    wait_a_long_time();
}
