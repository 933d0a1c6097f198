#pragma once
// Reading back which cases failed in an earlier run, from its JSON event
// stream or its JUnit document, so that only those run again.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace harness {

// The file could not be read or made no sense: the message names the file
// and where it stopped making sense.
struct report_read_failure {
    std::string message;
};

// The full names of the cases that failed (a failure, an error, cut short)
// in the report `file` holds; which format it is, is told by its first
// character.
std::variant<std::set<std::string>, report_read_failure> read_failed_cases(const std::filesystem::path& file);

// The same, for the text of such a report; `file` only names it in messages.
std::variant<std::set<std::string>, report_read_failure> failed_cases_in(std::string_view text,
                                                                         const std::string& file);

}  // namespace harness
