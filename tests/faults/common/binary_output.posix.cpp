#include "binary_output.hpp"

namespace fault_tool {

// POSIX streams never translate.
void make_standard_output_binary() {}

}  // namespace fault_tool
