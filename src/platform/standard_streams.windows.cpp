#include "platform/standard_streams.hpp"

namespace platform {

// Windows has no SIGPIPE: a write to a closed pipe fails with
// ERROR_NO_DATA, and a missing standard handle makes writes fail too.
void prepare_standard_streams() noexcept {}

}  // namespace platform
