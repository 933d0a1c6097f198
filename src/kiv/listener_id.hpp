#pragma once
// Listener ids name a directory directly under kivery/, so they must be
// plain names that cannot reach anywhere else.

#include <optional>
#include <string>
#include <string_view>

#include "handoff/path_equality.hpp"

namespace kiv {

// The reason the id is refused, or none when it is a plain name under the
// given rules. Control characters are refused everywhere; Windows also
// refuses the characters it allows in no name (':' would open a stream or
// name a drive), trailing dots and blanks, and device names.
std::optional<std::string> listener_id_problem(std::string_view id, handoff::path_rules rules);

}  // namespace kiv
