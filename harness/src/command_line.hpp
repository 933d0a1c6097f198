#pragma once
// The process's command-line arguments as UTF-8 texts, program name first.

#include <string>
#include <vector>

namespace harness {

std::vector<std::string> process_arguments(int argc, char** argv);

}  // namespace harness
