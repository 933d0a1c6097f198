/*
 * Replaces the process image with the command; a failed attempt becomes a failure text.
 */
#include "forward.hpp"

namespace kiv {

forward_outcome forward_run(const platform::process_command& command) {
    const std::error_code error = platform::replace_current_process(command);
    return {std::nullopt, "trampoline exec failed: " + error.message()};
}

}  // namespace kiv
