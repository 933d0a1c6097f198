/*
 * Four ways to end the process share one flush; the two that end a run clean up before it.
 */
#include "ending/process_end.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/ending_watch.hpp"
#include "platform/interrupt.hpp"

namespace harness {

namespace {

void flush_standard_streams() noexcept {
    // A stream set to throw on failure would otherwise end this noexcept function in
    // std::terminate; the C flush below still runs.
    try {
        std::cout.flush();
        std::cerr.flush();
    } catch (...) {
    }
    // Follows the C++ streams, which by default write through the C library's buffers; null
    // flushes every open output stream.
    std::fflush(nullptr);
}

}  // namespace

void end_process(int status) {
    flush_standard_streams();
    std::exit(status);
}

void end_process_without_exit_handlers(int status) noexcept {
    flush_standard_streams();
    std::_Exit(status);
}

void end_process_after_early_end() noexcept {
    platform::clean_up_now();
    flush_standard_streams();
    platform::end_process_now(failure_status);
}

void end_process_after_failure() {
    platform::clean_up_now();
    flush_standard_streams();
    std::exit(failure_status);
}

}  // namespace harness
