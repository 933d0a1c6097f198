// Lossy UTF-8 decoding of captured output: valid text (the common case) and
// text with an invalid byte every 64 bytes.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/text.hpp"

namespace {

std::string sample(bool with_invalid_bytes) {
    std::string text;
    while (text.size() < (1u << 20)) {
        text += "HANDOFF: trampoline -> /tmp/.tmpAb12Cd/kiv \xE2\x80\x94 caf\xC3\xA9\n";
        if (with_invalid_bytes) text += '\xFF';
    }
    return text;
}

void lossy_utf8(benchmark::State& state) {
    const std::string input = sample(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(platform::lossy_utf8(input));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(lossy_utf8)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
