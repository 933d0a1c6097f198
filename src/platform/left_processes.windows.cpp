#include "platform/left_processes.hpp"

namespace platform {

// A job object holds every process a case's process starts, and the run's
// job every process the run starts: closing it ends them all, whatever
// their parents did. Nothing is left to find by hand.
void adopt_orphaned_descendants() noexcept {}

std::vector<left_process> end_left_processes() noexcept {
    return {};
}

std::vector<left_process> stop_pipe_holders(int) noexcept {
    return {};
}

}  // namespace platform
