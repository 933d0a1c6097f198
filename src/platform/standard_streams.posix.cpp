#include "platform/standard_streams.hpp"

namespace platform {

// POSIX streams never translate line ends.
void use_binary_standard_streams() noexcept {}

}  // namespace platform
