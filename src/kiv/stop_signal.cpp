#include "stop_signal.hpp"

#include <csignal>

namespace kiv {
namespace {

// A signal handler may only store to a volatile sig_atomic_t.
volatile std::sig_atomic_t stop_flag = 0;

// Set before the handlers are installed and cleared after they are gone.
const platform::wakeup* volatile active_wakeup = nullptr;

extern "C" void request_stop(int signal) {
    stop_flag = signal;
    if (const platform::wakeup* wake = active_wakeup) wake->raise();
}

}  // namespace

stop_signal_scope::stop_signal_scope() : previous_{} {
    active_wakeup = &wake_;
    const auto signals = stop_signals();
    for (std::size_t i = 0; i < signals.size(); ++i) previous_[i] = std::signal(signals[i], request_stop);
}

stop_signal_scope::~stop_signal_scope() {
    const auto signals = stop_signals();
    for (std::size_t i = 0; i < signals.size(); ++i) {
        std::signal(signals[i], previous_[i] == SIG_ERR ? SIG_DFL : previous_[i]);
    }
    active_wakeup = nullptr;
}

bool stop_signal_scope::stop_requested() noexcept {
    return stop_flag != 0;
}

int stop_signal_scope::stop_signal() noexcept {
    return stop_flag;
}

}  // namespace kiv
