// A suite on the harness whose cases write to descriptors 1 and 2 every way
// a case can (printf, fprintf to stderr, a write to the descriptor, a
// program it starts), mixed with writes through the streams, for a driver
// to run in-process in every report format. Started as
// `descriptor_output_suite --say TEXT`, it writes TEXT to its standard
// output and ends: the program the cases start. With
// DESCRIPTOR_OUTPUT_AFTER_THE_RUN set, a run that passed is followed by one
// more line to each of descriptors 1 and 2, which must reach the streams
// the suite was started with.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "platform/process.hpp"
#include "platform/self.hpp"
#include "platform/standard_streams.hpp"

namespace {

#if defined(_WIN32)
void write_to_descriptor(int descriptor, std::string_view text) {
    _write(descriptor, text.data(), static_cast<unsigned>(text.size()));
}
#else
void write_to_descriptor(int descriptor, std::string_view text) {
    [[maybe_unused]] const auto written = ::write(descriptor, text.data(), text.size());
}
#endif

// This program, started to say `text` on the standard output it inherits.
void start_saying(const std::string& text) {
    platform::process_command command;
    command.program = must_succeed(platform::current_executable_path());
    command.arguments = {"--say", text};
    require_equal(must_succeed(platform::run_inheriting(command)), 0);
}

// Lines that only `name` writes, the same way on every platform, with a
// stream write between each two: the driver finds all of them, in order,
// in that case's output, whatever the other cases wrote meanwhile.
void write_marked_lines(const std::string& name) {
    for (int line = 0; line < 40; ++line) {
        std::printf("%s printf %d\n", name.c_str(), line);
        // One write: bytes from the other cases may come between two.
        std::cout << name + " stream " + std::to_string(line) + "\n";
    }
    start_saying(name + " started program\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--say") == 0) {
        platform::use_binary_standard_streams();
        std::fputs(argv[2], stdout);
        return 0;
    }
    harness::test_main(argc, argv);
    if (std::getenv("DESCRIPTOR_OUTPUT_AFTER_THE_RUN") != nullptr) {
        write_to_descriptor(1, "descriptor 1 after the run\n");
        write_to_descriptor(2, "descriptor 2 after the run\n");
    }
    return 0;
}

HARNESS_CASE(writes_every_way_then_fails) {
    std::cout << "1 stream before\n";
    std::printf("2 printf\n");
    std::fprintf(stderr, "3 fprintf to stderr\n");
    write_to_descriptor(1, "4 write to descriptor 1\n");
    start_saying("5 started program\n");
    std::cerr << "6 stream after\n";
    require(false, "7 failed after writing");
}

// The clue a crash leaves: what the case printed last.
HARNESS_CASE(prints_then_aborts) {
    std::printf("printed before the abort\n");
    std::abort();
}

HARNESS_CASE(writes_and_passes) {
    std::printf("printf of a passing case\n");
    start_saying("started by a passing case\n");
}

// More than the pipe holds, with nothing else written: the drain thread
// alone makes room for it.
HARNESS_CASE(writes_more_than_a_pipe_holds) {
    const std::string block = std::string(1023, 'x') + "\n";
    std::string blocks;
    for (int count = 0; count < 64; ++count) blocks += block;
    for (int count = 0; count < 64; ++count) write_to_descriptor(1, blocks);
}

// More than the pipe holds, kept in a buffer the case gave stdout and
// pushed out only as the case ends: no drain runs before the run looks at
// the pipe, and that push must not wait for it in vain.
HARNESS_CASE(buffers_more_than_a_pipe_holds) {
    static char buffer[8 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    const std::string block = std::string(1023, 'y') + "\n";
    for (int count = 0; count < 3 * 1024; ++count) std::fputs(block.c_str(), stdout);
}

// Two cases at once: one floods stdout past what the pipe holds as the
// other aborts, so that the run ends early with the flood inside a printf,
// perhaps waiting on a full pipe; the process must still end.
std::atomic<bool> flood_under_way{false};

HARNESS_CASE(floods_as_another_aborts) {
    const std::string block(64 << 10, 'f');
    flood_under_way = true;
    for (int count = 0; count < 256; ++count) std::fwrite(block.data(), 1, block.size(), stdout);
}

HARNESS_CASE(aborts_as_another_floods) {
    while (!flood_under_way.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::abort();
}

HARNESS_CASE(several_a) {
    write_marked_lines("several_a");
}

HARNESS_CASE(several_b) {
    write_marked_lines("several_b");
}

HARNESS_CASE(several_c) {
    write_marked_lines("several_c");
}

HARNESS_CASE(several_d) {
    write_marked_lines("several_d");
}
