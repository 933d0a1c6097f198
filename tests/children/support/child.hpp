#pragma once
// Shared pieces of the small programs that the process runner's tests
// start. Each program defines child_main; the entry (common.cpp) hands it
// the arguments as UTF-8 (argv[0] excluded) with the standard streams in
// binary mode, both through the platform layer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

int child_main(const std::vector<std::string>& arguments);

namespace child {

enum class stream { output, error };

// Writes every byte, unbuffered, so that writes to the two streams
// interleave exactly as issued. Returns false when the stream is gone.
bool write_all(stream target, std::string_view bytes);

// Starts the program with the given arguments and our standard streams,
// and does not wait for it. Returns false when it cannot be started.
bool start_detached(const std::string& program, const std::vector<std::string>& arguments);

// Whether the handle (POSIX: descriptor) with this number is open here
// (Windows: and is a pipe).
bool handle_is_open(std::uint64_t number);

// What this process holds that a program starting it could have handed
// down, one entry each. POSIX: every open descriptor, its number and, where
// /proc tells, what it names. Windows, where handles of many kinds come
// with any process: every handle on a file or directory on disk, its value
// and the path.
std::vector<std::string> open_handles();

// Closes our standard output and standard error, so that a reader of
// them sees their end while we run on.
void close_output_streams();

void sleep_ms(std::uint32_t milliseconds);

// Parses a decimal number (an optional leading '-'); exits with status 3
// and a message on stderr when the text is not one.
std::int64_t number_argument(const std::string& text);

}  // namespace child
