#pragma once
// File names for per-case files in a directory a test runner collects.

#include <set>
#include <string>
#include <string_view>

namespace harness {

// Hands out one file name per case name, each safe on every platform (no
// separator, no "..", nothing Windows refuses, not too long), readable (the
// case name with the other characters replaced) and distinct from every
// name handed out before, whatever the file system's case rules.
class output_file_names {
public:
    std::string name_for(std::string_view case_name, std::string_view extension);

private:
    std::set<std::string> taken_;  // folded to lower case
};

}  // namespace harness
