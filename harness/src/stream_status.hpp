#pragma once
// Turning a failed report stream into an error the runner can report.

#include <ostream>

namespace harness {

// Does nothing while `out` is good. Otherwise clears it, so that a later
// write is tried rather than dropped silently, and throws std::system_error
// with the C library's errno when the failing write set one (call with
// errno zeroed before the write), else with io_error.
void throw_if_failed(std::ostream& out);

}  // namespace harness
