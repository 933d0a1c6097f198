#pragma once
// Source paths as the reports show them.

#include <string>
#include <string_view>

namespace harness {

// A compiled source path (relative to the project root thanks to the
// compiler's prefix map, '/'-separated as compiled) in the platform's
// separators.
std::string display_source_path(std::string_view compiled_path);

}  // namespace harness
