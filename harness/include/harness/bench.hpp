#pragma once
// The benchmark timer handed to HARNESS_BENCH bodies.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace harness {

// What a measured benchmark reports, in nanoseconds per iteration.
struct bench_samples {
    double median_ns = 0;
    double spread_ns = 0;  // between the fastest and slowest kept samples
};

namespace detail {
// Defined out of line so the compiler must compute what is passed to it.
void keep_value(const volatile void* value) noexcept;
}  // namespace detail

class bench_timer {
public:
    // Not measuring: iter runs its body exactly once (a benchmark run as a
    // plain case).
    explicit bench_timer(bool measure) noexcept : measure_(measure) {}

    // Runs `body` repeatedly and records its time per iteration.
    template <class Body>
    void iter(Body&& body) {
        if (!measure_) {
            run_once(body);
            return;
        }
        // Batches long enough for the clock's resolution not to matter.
        std::uint64_t batch = 1;
        while (batch < (std::uint64_t(1) << 32) && time_batch(body, batch) < std::chrono::milliseconds(1)) batch *= 2;
        std::vector<double> per_iteration;
        per_iteration.reserve(sample_count);
        for (int i = 0; i < sample_count; ++i)
            per_iteration.push_back(std::chrono::duration<double, std::nano>(time_batch(body, batch)).count() /
                                    static_cast<double>(batch));
        record(per_iteration);
    }

    // The measurement, once iter ran in measuring mode.
    const std::optional<bench_samples>& result() const noexcept { return result_; }

private:
    static constexpr int sample_count = 50;

    template <class Body>
    static void run_once(Body& body) {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
        } else {
            const auto value = body();
            detail::keep_value(&value);
        }
    }

    template <class Body>
    static std::chrono::steady_clock::duration time_batch(Body& body, std::uint64_t count) {
        const auto start = std::chrono::steady_clock::now();
        for (std::uint64_t i = 0; i < count; ++i) run_once(body);
        return std::chrono::steady_clock::now() - start;
    }

    // A span, not a vector: what crosses into the library must not change
    // layout with the caller's standard library modes (_GLIBCXX_DEBUG).
    void record(std::span<const double> per_iteration);

    bool measure_;
    std::optional<bench_samples> result_;
};

}  // namespace harness
