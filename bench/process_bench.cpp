// How fast a captured run drains a child that floods both streams at once.
// The suite holds whole streams in memory; this shows what that costs.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/process.hpp"

namespace {

void captured_run_of_a_flooding_child(benchmark::State& state) {
    const auto kib = state.range(0);
    platform::process_command command;
    command.program = CHILD_FLOOD;
    command.arguments = {std::to_string(kib)};
    for (auto _ : state) {
        const auto result = platform::run_captured(command);
        if (result.standard_output.size() != static_cast<std::size_t>(kib) * 1024) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    // Both streams count.
    state.SetBytesProcessed(state.iterations() * kib * 1024 * 2);
}
BENCHMARK(captured_run_of_a_flooding_child)
    ->Arg(1)
    ->Arg(1024)
    ->Arg(16 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
