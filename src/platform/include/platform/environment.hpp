#pragma once
// Reading our own environment. Nothing in the project writes it: child
// environments are built per command (see process.hpp).

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The variable's value as UTF-8, or none when it is absent or its value is
// not valid Unicode.
std::optional<std::string> get_environment(std::string_view name);

}  // namespace platform
