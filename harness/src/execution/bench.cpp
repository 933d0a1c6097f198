#include "harness/bench.hpp"

#include <algorithm>
#include <vector>

namespace harness {

namespace detail {
void keep_value(const volatile void*) noexcept {}
}  // namespace detail

void bench_timer::record(std::span<const double> samples) {
    std::vector<double> per_iteration(samples.begin(), samples.end());
    std::sort(per_iteration.begin(), per_iteration.end());
    // Drop the outer 5% on each side: preemptions on a loaded machine
    // produce a few wild samples that say nothing about the code.
    const std::size_t cut = per_iteration.size() / 20;
    const double fastest = per_iteration[cut];
    const double slowest = per_iteration[per_iteration.size() - 1 - cut];
    const std::size_t middle = per_iteration.size() / 2;
    const double median =
        per_iteration.size() % 2 == 1 ? per_iteration[middle] : (per_iteration[middle - 1] + per_iteration[middle]) / 2;
    result_ = bench_samples{median, slowest - fastest};
}

}  // namespace harness
