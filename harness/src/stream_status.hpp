#pragma once
// Turning a report stream or file that fails into an error the runner can
// report.

#include <filesystem>
#include <fstream>
#include <ostream>

namespace harness {

// Does nothing while `out` is good. Otherwise clears it, so that a later
// write is tried rather than dropped silently, and throws std::system_error
// naming `what`, with the C library's errno when the failing write set one
// (call with errno zeroed before the write), else with io_error.
void throw_if_failed(std::ostream& out, const char* what = "cannot write the report");

// Opens `path` for writing in binary mode, with `mode` (trunc or app);
// throws std::system_error naming `what`, with the C library's errno when
// opening set one, else with io_error.
std::ofstream open_output_file(const std::filesystem::path& path, std::ios::openmode mode, const char* what);

}  // namespace harness
