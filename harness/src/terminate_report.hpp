#pragma once
// What std::terminate leaves behind while cases run: a line naming the
// exception that caused it, written where the case's output goes, before
// the process aborts (the abort is then reported as the case's crash).

#include <exception>

namespace harness {

// While alive, changes process-wide state: std::terminate's handler is
// replaced. The destructor puts back the one it replaced.
class terminate_report {
public:
    terminate_report() noexcept;
    ~terminate_report();
    terminate_report(const terminate_report&) = delete;
    terminate_report& operator=(const terminate_report&) = delete;

private:
    std::terminate_handler previous_;
};

}  // namespace harness
