#pragma once
// Turning a report stream that fails into an error the runner can report.
// Report files are opened by platform::output_file, which names why one
// could not be.

#include <ostream>

namespace harness {

// Does nothing while `out` is good. Otherwise clears it, so that a later
// write is tried rather than dropped silently, and throws std::system_error
// naming `what`, with the C library's errno when the failing write set one
// (call with errno zeroed before the write), else with io_error.
void throw_if_failed(std::ostream& out, const char* what = "cannot write the report");

}  // namespace harness
