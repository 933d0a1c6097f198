// A suite on the harness whose cases write far more than a case keeps of
// its output, for a driver to run in-process (one thread and eight) and
// with a process per case, and to read the peak memory and the kept text
// of. CAPTURE_BOUND_MIB sets the size of a flood (default 256).
//
// Each flood writes numbered lines of 16 bytes, "flood 0000000042\n"
// without the space, so that the driver can tell which lines were kept.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "harness/case.hpp"
#include "harness/main.hpp"
#include "harness/short_names.hpp"

namespace {

#if defined(_WIN32)
void write_to_descriptor(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const int wrote = _write(descriptor, text.data(), static_cast<unsigned>(text.size()));
        if (wrote <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
}
#else
void write_to_descriptor(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t wrote = ::write(descriptor, text.data(), text.size());
        if (wrote <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
}
#endif

std::size_t flood_bytes() {
    const char* mib = std::getenv("CAPTURE_BOUND_MIB");
    return static_cast<std::size_t>(mib != nullptr ? std::atoll(mib) : 256) << 20;
}

// Numbered lines of 16 bytes, "f" + 14 digits + a line end, the first
// numbered 0, handed to `write` about 64 KiB at a time.
template <class Write>
void flood(Write write) {
    constexpr std::size_t line_size = 16;
    const std::size_t lines = flood_bytes() / line_size;
    std::string block;
    for (std::size_t line = 0; line < lines; ++line) {
        char text[32];
        std::snprintf(text, sizeof text, "f%014zu\n", line % 100000000000000);
        block.append(text, line_size);
        if (block.size() >= (64 << 10) || line + 1 == lines) {
            write(block);
            block.clear();
        }
    }
}

// Cases of the eight-thread run: the flood starts once every other one is
// running, and they end once it is over.
constexpr int sharing_cases = 8;
std::atomic<int> sharing_started{0};
std::atomic<bool> flood_over{false};

void share_the_flood() {
    ++sharing_started;
    while (!flood_over.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

int main(int argc, char** argv) {
    harness::test_main(argc, argv);
}

HARNESS_CASE(floods_the_streams_then_fails) {
    flood([](const std::string& block) { std::cout << block; });
    require(false, "failed after the flood");
}

HARNESS_CASE(floods_the_descriptor_then_fails) {
    flood([](const std::string& block) { write_to_descriptor(1, block); });
    require(false, "failed after the flood");
}

HARNESS_CASE(shared_flood_0_writes) {
    ++sharing_started;
    // Bounded so that a run with fewer threads still ends.
    for (int waited = 0; sharing_started.load() < sharing_cases && waited < 2000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    flood([](const std::string& block) { write_to_descriptor(1, block); });
    flood_over = true;
    require(false, "failed after the flood");
}

HARNESS_CASE(shared_flood_1) { share_the_flood(); }
HARNESS_CASE(shared_flood_2) { share_the_flood(); }
HARNESS_CASE(shared_flood_3) { share_the_flood(); }
HARNESS_CASE(shared_flood_4) { share_the_flood(); }
HARNESS_CASE(shared_flood_5) { share_the_flood(); }
HARNESS_CASE(shared_flood_6) { share_the_flood(); }
HARNESS_CASE(shared_flood_7) { share_the_flood(); }
