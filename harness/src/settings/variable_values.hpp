#pragma once
// How a variable's value is taken: as text, which must be valid Unicode (a
// value that is not counts as unset), or as the name of a file, which need
// not be: a directory whose name is not valid text is still a directory.

#include <filesystem>
#include <optional>
#include <string_view>

#include "harness/run.hpp"

namespace harness {

// `environment` without the values that are not valid UTF-8: what every
// variable that holds text is read through.
environment_view text_values_of(environment_view environment);

// Text that names a file (a variable's value, an argument) as a path: on
// POSIX its bytes as they are, on Windows the UTF-16 of its UTF-8. Every
// path the settings hold is made here.
std::filesystem::path path_from_value(std::string_view value);

// The variable's value as a path, valid text or not; none when unset.
std::optional<std::filesystem::path> path_variable(const environment_view& environment, std::string_view name);

}  // namespace harness
