#pragma once
// A thread for case bodies that start threads of their own. A failed check
// (or any exception) on it does not end the process: it is carried back and
// raised again where the thread is joined, so the case fails with the
// check's own message and position.

#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace harness {

namespace detail {
// Fails the calling thread's case with `failure` when its body returns; on a
// thread that runs no case, prints the failure to standard error.
void defer_failure(std::exception_ptr failure) noexcept;
}  // namespace detail

class thread {
public:
    thread() noexcept = default;

    // Runs function(args...) on a new thread (arguments are copied, as for
    // std::thread).
    template <class Function, class... Args>
    explicit thread(Function&& function, Args&&... args)
        : failure_(std::make_shared<std::exception_ptr>()),
          worker_([failure = failure_,
                   call = std::bind_front(std::forward<Function>(function), std::forward<Args>(args)...)]() mutable {
              try {
                  std::invoke(call);
              } catch (...) {
                  *failure = std::current_exception();
              }
          }) {}

    thread(thread&&) noexcept = default;
    thread& operator=(thread&& other) noexcept {
        if (this != &other) {
            finish();
            failure_ = std::move(other.failure_);
            worker_ = std::move(other.worker_);
        }
        return *this;
    }
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    // Joins a thread that was not joined: its failure, if any, fails the case
    // when the body returns.
    ~thread() { finish(); }

    bool joinable() const noexcept { return worker_.joinable(); }
    std::thread::id get_id() const noexcept { return worker_.get_id(); }

    // Waits for the thread; a failure it ended with is raised here.
    void join() {
        worker_.join();
        if (auto failure = std::exchange(*failure_, nullptr)) std::rethrow_exception(failure);
    }

private:
    void finish() noexcept {
        if (!worker_.joinable()) return;
        worker_.join();
        if (auto failure = std::exchange(*failure_, nullptr)) detail::defer_failure(std::move(failure));
    }

    std::shared_ptr<std::exception_ptr> failure_;
    std::thread worker_;
};

}  // namespace harness
