#pragma once
// Turning a report stream that fails into an error the runner can report.
// Report files are opened by platform::output_file, which names why one
// could not be.

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/output_file.hpp"

namespace harness {

// Does nothing while `out` is good. Otherwise clears it, so that a later
// write is tried rather than dropped silently, and throws std::system_error
// naming `what`, with the C library's errno when the failing write set one
// (call with errno zeroed before the write), else with io_error.
void throw_if_failed(std::ostream& out, const char* what = "cannot write the report");

// A file that a test runner named in the environment could not be opened.
// Unlike the log file, which the command line names, the user may never
// have seen its path: the error names it.
class named_file_error : public std::system_error {
public:
    named_file_error(std::error_code code, std::string description)
        : std::system_error(code, description), description_(std::move(description)) {}
    // "cannot create the XML output file `PATH`"
    const std::string& description() const noexcept { return description_; }

private:
    std::string description_;
};

// Opens `path` as platform::output_file does, throwing named_file_error:
// `what`, then the path.
platform::output_file open_named_output_file(const std::filesystem::path& path, platform::output_mode mode,
                                             std::string_view what);

}  // namespace harness
