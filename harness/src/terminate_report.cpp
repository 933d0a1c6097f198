#include "terminate_report.hpp"

#include <cstdlib>
#include <string>

#include "exception_text.hpp"
#include "harness/print.hpp"

namespace harness {

namespace {

[[noreturn]] void report_and_abort() noexcept {
    try {
        // eprint lands in the captured output of the case on this thread.
        eprint(std::current_exception() ? "\nterminate called after an uncaught " + describe_current_exception() + "\n"
                                        : std::string("\nterminate called without an active exception\n"));
    } catch (...) {
        // Nothing more to say: the abort still names the case.
    }
    std::abort();
}

}  // namespace

terminate_report::terminate_report() noexcept : previous_(std::set_terminate(report_and_abort)) {}

terminate_report::~terminate_report() {
    std::set_terminate(previous_);
}

}  // namespace harness
