#include "stop_signal.hpp"

#include <array>
#include <csignal>

#include "exit_codes.hpp"

namespace kiv {

std::span<const int> stop_signals() noexcept {
    // The C runtime turns Ctrl-C into SIGINT and Ctrl-Break into SIGBREAK;
    // SIGTERM is only ever raised from within the process.
    static constexpr std::array<int, 3> signals = {SIGINT, SIGBREAK, SIGTERM};
    return signals;
}

int end_as_stopped_by(int) {
    // Raising SIGINT with the default action exits with 3 on Windows, which
    // says nothing; a stopped listener ends with its own status instead.
    return exit_interrupted;
}

}  // namespace kiv
