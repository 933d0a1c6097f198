#pragma once
// Output capture: stream buffers on std::cout, std::cerr and std::clog that
// send what a case thread writes into its own buffer and everything else
// to the real stream; and, for the time of a run, descriptors 1 and 2 led
// into a pipe whose bytes go to the cases running when they arrive.

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "execution/case_context.hpp"

namespace platform {
class descriptor_capture;
}

namespace harness {

// For its lifetime, std::cout, std::cerr and std::clog write through
// buffers that send a case thread's writes into its capture and everything
// else to the stream's own buffer; the destructor puts the streams' own
// buffers back. Within a scope that routes already, it changes nothing.
class stream_routing {
public:
    stream_routing();
    ~stream_routing();
    stream_routing(const stream_routing&) = delete;
    stream_routing& operator=(const stream_routing&) = delete;

private:
    bool installed_ = false;
    std::streambuf* previous_out_ = nullptr;
    std::streambuf* previous_err_ = nullptr;
    std::streambuf* previous_log_ = nullptr;
};

// For its lifetime, names the calling thread's case and, when `buffer` is
// not null, captures its writes into `buffer`: those through the streams,
// and while a run_descriptor_capture lives, what reaches descriptors 1
// and 2 (shared with the other cases running then). Once it has ended,
// `buffer` is the caller's to read.
class case_scope {
public:
    case_scope(std::string_view name, capped_output* buffer) noexcept;
    ~case_scope();
    case_scope(const case_scope&) = delete;
    case_scope& operator=(const case_scope&) = delete;

private:
    detail::case_context context_;
    detail::case_context* previous_;
};

// For its lifetime, when `wanted` (capture on, cases on threads of this
// process): descriptors 1 and 2 lead into a pipe, whose bytes go to every
// case running when they arrive, in order with what each writes through
// the streams; bytes that arrive while no case runs go to the harness's
// standard error. A case's start and end hand out what waits, and a drain
// thread empties the pipe once a look finds bytes there. The harness's own writes through std::cout,
// std::cerr and std::clog go past the pipe to the original descriptors, so
// a report never has a case's bytes inside it. Within a run that already
// captures (a run inside a case), or when the pipe cannot be made, it
// changes nothing: the streams are still captured.
class run_descriptor_capture {
public:
    explicit run_descriptor_capture(bool wanted);
    // Gives 1 and 2 back, and hands out the last bytes; a program a case
    // left running that still writes to the pipe fails to write from then
    // on (the pipe is closed), so it never holds the run up.
    ~run_descriptor_capture();
    run_descriptor_capture(const run_descriptor_capture&) = delete;
    run_descriptor_capture& operator=(const run_descriptor_capture&) = delete;

private:
    std::unique_ptr<platform::descriptor_capture> pipe_;
};

// How often the thread that waits for a run's results looks at the pipe
// while nothing drains it: a case that fills it (1 MiB on Linux) waits at
// most that long, once a run.
inline constexpr std::chrono::milliseconds captured_pipe_look_interval{10};

// For the thread that waits for a run's results: a look at the pipe, which
// starts the thread that drains it once bytes wait there. True while
// another look is wanted (a pipe is in place and nothing drains it yet).
bool look_at_the_captured_pipe();

// When no more looks come while cases may still write: before a case runs
// on the thread that would look (no thread could be started for it), and
// once a run ends early. The drain starts now; where it cannot, the run
// goes on as without a pipe.
void drain_the_captured_pipe_now();

// What the case of `context` has captured so far, with the bytes in the
// pipe handed out first. For a case whose thread cannot go on (it crashed
// or ended the process): the C library's buffers are not pushed out, as
// that thread may hold their locks; and should it have stopped while it
// held the capture's own lock, the output is left out (empty) rather than
// waited for.
std::string captured_so_far(const detail::case_context& context);

// What the case named `name`, whose thread is still running (past its hard
// time limit, say), has captured so far, with the bytes in the pipe handed
// out first. Empty when no case of that name runs with capture on.
// The thread may go on writing; the copy is what it had written by now.
std::string captured_so_far_of_running(std::string_view name);

// Writes to the harness's own standard error, past the pipe while
// descriptors are captured: a message that must be seen even when the
// process ends right after it.
void write_harness_error(std::string_view text) noexcept;

}  // namespace harness
