#pragma once
// Reading our own environment. Nothing in the project writes it: child
// environments are built per command (see process.hpp).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The variable's value as UTF-8, or none when it is absent or its value is
// not valid Unicode.
std::optional<std::string> get_environment(std::string_view name);

// The variable's value as the process holds it, valid text or not, or none
// when it is absent: on POSIX its bytes; on Windows the UTF-8 of its UTF-16
// (none for an unpaired surrogate, which UTF-8 cannot hold). For a reader
// that takes some values as text and others as names of files.
std::optional<std::string> get_environment_value(std::string_view name);

// The variable's value as a path in the platform's own form (POSIX bytes,
// Windows UTF-16), valid text or not, or none when it is absent: a
// directory whose name is not valid text is still a directory.
std::optional<std::filesystem::path> get_environment_path(std::string_view name);

}  // namespace platform
