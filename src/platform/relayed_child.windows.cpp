#include "platform/relayed_child.hpp"

#include <exception>
#include <future>
#include <thread>

namespace platform {

// Nothing is ever sent to the child here (see pass_stop), so its handle is
// not needed: a thread runs it through run_inheriting and the caller waits
// on the outcome.
struct relayed_child::state {
    std::future<std::optional<std::int32_t>> outcome;
    std::thread runner;
};

relayed_child::relayed_child(const process_command& command) : state_(std::make_unique<state>()) {
    std::packaged_task<std::optional<std::int32_t>()> task([command] { return run_inheriting(command); });
    state_->outcome = task.get_future();
    state_->runner = std::thread(std::move(task));
}

relayed_child::~relayed_child() {
    if (state_->runner.joinable()) state_->runner.join();
}

child_wait relayed_child::wait_for(std::chrono::milliseconds timeout) {
    if (state_->outcome.wait_for(timeout) != std::future_status::ready) return {false, std::nullopt};
    state_->runner.join();
    return {true, state_->outcome.get()};
}

void relayed_child::pass_stop(int) noexcept {}

}  // namespace platform
