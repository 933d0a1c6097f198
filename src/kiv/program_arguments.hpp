#pragma once
// The run's arguments as UTF-8 texts.

#include <string>
#include <vector>

namespace kiv {

// argv[1..]. On Windows the C runtime's narrow argv is in the ANSI code
// page and loses characters, so the arguments are read from the wide
// command line instead.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace kiv
