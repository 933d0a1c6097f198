#include "stop_signal.hpp"

#include <array>
#include <csignal>

#include "exit_codes.hpp"

namespace kiv {

std::span<const int> stop_signals() noexcept {
    // SIGHUP: the terminal that ran the listener was closed.
    static constexpr std::array<int, 3> signals = {SIGINT, SIGTERM, SIGHUP};
    return signals;
}

int end_as_stopped_by(int signal) {
    // With the default action back, raising the signal ends the process
    // with it, and the shell reports 128 + signal as it would for any
    // program.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return 128 + signal;  // only if it was blocked
}

}  // namespace kiv
