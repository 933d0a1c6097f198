#pragma once
// Reading back which cases failed in an earlier run, from its JSON event
// stream or its JUnit document, so that only those run again.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace harness {

// A report is outside input, read whole into memory: a larger file is
// refused before any of it is read. A JSON event stream of ten thousand
// failed cases with their output is a few megabytes.
inline constexpr std::uintmax_t rerun_file_limit = 64 * 1024 * 1024;
// JSON nested deeper than this within one event is refused; the events
// this harness writes nest one deep.
inline constexpr std::size_t json_nesting_limit = 256;

// The file could not be read or made no sense: the message names the file
// and where it stopped making sense.
struct report_read_failure {
    std::string message;
};

// The full names of the cases that failed (a failure, an error, cut short)
// in the report `file` holds; which format it is, is told by its first
// character. UTF-8 with or without a byte-order mark is read, and UTF-16
// (either byte order) with one.
std::variant<std::set<std::string>, report_read_failure> read_failed_cases(const std::filesystem::path& file);

// The same, for the text of such a report; `file` only names it in messages.
std::variant<std::set<std::string>, report_read_failure> failed_cases_in(std::string_view text,
                                                                         const std::string& file);

}  // namespace harness
