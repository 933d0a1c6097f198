#pragma once
// Lets a listening loop end cleanly on Ctrl-C (SIGINT) or SIGTERM, so that
// its record is marked offline on the way out.

namespace kiv {

// While one exists, SIGINT and SIGTERM only set a flag; the previous
// handlers come back when it is destroyed. Only one may exist at a time.
class stop_signal_scope {
public:
    stop_signal_scope();
    stop_signal_scope(const stop_signal_scope&) = delete;
    stop_signal_scope& operator=(const stop_signal_scope&) = delete;
    ~stop_signal_scope();

    static bool stop_requested() noexcept;

private:
    using handler = void (*)(int);
    handler previous_interrupt_;
    handler previous_terminate_;
};

}  // namespace kiv
