#include "stop_signal.hpp"

#include <csignal>

namespace kiv {
namespace {

// A signal handler may only store to a volatile sig_atomic_t.
volatile std::sig_atomic_t stop_flag = 0;

extern "C" void request_stop(int) {
    stop_flag = 1;
}

}  // namespace

stop_signal_scope::stop_signal_scope()
    : previous_interrupt_(std::signal(SIGINT, request_stop)), previous_terminate_(std::signal(SIGTERM, request_stop)) {}

stop_signal_scope::~stop_signal_scope() {
    std::signal(SIGINT, previous_interrupt_ == SIG_ERR ? SIG_DFL : previous_interrupt_);
    std::signal(SIGTERM, previous_terminate_ == SIG_ERR ? SIG_DFL : previous_terminate_);
}

bool stop_signal_scope::stop_requested() noexcept {
    return stop_flag != 0;
}

}  // namespace kiv
