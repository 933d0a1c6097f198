#include "stdio_mode.hpp"

namespace harness {

// POSIX streams never translate line ends.
void use_binary_stdio() noexcept {}

}  // namespace harness
