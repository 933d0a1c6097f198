#include "execution/capture.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <streambuf>
#include <system_error>
#include <thread>
#include <vector>

#include "execution/capped_output.hpp"
#include "execution/case_context.hpp"
#include "harness/print.hpp"
#include "platform/descriptor_capture.hpp"

namespace harness {

namespace detail {

namespace {

// A plain pointer on purpose: every thread-local here must be trivially
// destructible. With mingw-w64 GCC's emulated thread-local storage, the
// storage of a thread-local is freed at thread exit before the destructor
// of a non-trivial one runs, which then works on freed memory. The context
// itself lives in the case_scope on the case thread's stack.
thread_local case_context* active_case = nullptr;

}  // namespace

case_context* current_case() noexcept {
    return active_case;
}

std::atomic<bool> backtraces_enabled{false};

}  // namespace detail

namespace {

// Where cases' bytes at descriptors 1 and 2 go while a run captures them.
// One lock orders everything that lands in a capture buffer: the pipe's
// bytes, handed out by the drain thread or by a case thread just before
// it appends stream text, and that stream text. Never destroyed: a case
// thread that fail fast left running may still write once the run is over.
struct descriptor_routing {
    std::mutex lock;
    // Whether a pipe is in place; read without the lock only to skip the
    // work when none is.
    std::atomic<bool> active{false};
    platform::descriptor_capture* pipe = nullptr;  // under the lock
    struct running_case {
        std::string_view name;
        capped_output* buffer;
    };
    std::vector<running_case> running;  // under the lock: the cases running that capture, with their buffers
    // Where bytes from the pipe go, kept once for every case running: the
    // last chunk, appended to while it is small and until a case ends
    // (what an ended case refers to never changes after). Under the lock.
    output_chunk open_chunk;
    // The drain: a thread that empties the pipe whenever it holds bytes,
    // so that no writer waits on a full pipe. A run does not start it
    // until a look finds bytes waiting (one whose cases write nothing to
    // descriptors 1 and 2 starts none); the capture's end joins it.
    std::mutex drain_lock;
    platform::descriptor_capture* undrained = nullptr;  // under drain_lock: the pipe, while nothing drains it
    std::thread drain;                                  // under drain_lock
};

descriptor_routing& routing_state() {
    static descriptor_routing* const state = new descriptor_routing;
    return *state;
}

// A chunk of the pipe's bytes is closed at this size: the cases' tails let
// go of what they keep no longer a chunk at a time.
constexpr std::size_t shared_chunk_size = std::size_t{64} << 10;

// Under the lock. Bytes at a descriptor do not say which thread wrote
// them, so every case running gets them, one copy for all; with none
// running they go to standard error, where they cannot cut into a report
// line.
void hand_out_pending(descriptor_routing& state) {
    if (state.pipe == nullptr) return;
    std::string bytes = state.pipe->take_pending();
    if (bytes.empty()) return;
    if (state.running.empty()) {
        (void)state.pipe->write_original(platform::original_stream::error, bytes);
        return;
    }
    std::size_t begin = 0;
    if (state.open_chunk && state.open_chunk->size() < shared_chunk_size) {
        begin = state.open_chunk->size();
        state.open_chunk->append(bytes);
    } else {
        state.open_chunk = std::make_shared<std::string>(std::move(bytes));
    }
    for (const auto& each : state.running) each.buffer->append_shared(state.open_chunk, begin, state.open_chunk->size());
}

// Under drain_lock, with a pipe undrained. False when no thread can be
// made for it.
bool start_drain(descriptor_routing& state) {
    try {
        state.drain = std::thread([&state, pipe = state.undrained] {
            while (pipe->wait_for_bytes()) {
                std::lock_guard guard(state.lock);
                hand_out_pending(state);
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    state.undrained = nullptr;
    return true;
}

// Where no thread can be made to drain the pipe: this thread empties it
// until no other thread is inside the C library's streams (one may be
// waiting on a full pipe), then holds them. Where the library cannot tell
// whether they are free, it tries for a second and then waits for them.
void hold_streams_emptying_the_pipe(descriptor_routing& state, std::optional<platform::c_streams_held>& settled) {
    const auto wait_after = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        {
            std::lock_guard guard(state.lock);
            hand_out_pending(state);
        }
        settled.emplace(platform::only_if_free);
        if (settled->held()) return;
        settled.reset();
        if (std::chrono::steady_clock::now() > wait_after) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    settled.emplace();
}

// While a pipe is in place, what the C library holds goes into it first,
// and no printf is halfway through: its bytes are handed out whole. Taken
// before the lock (see c_streams_held).
std::optional<platform::c_streams_held> settle_c_streams(const descriptor_routing& state) {
    if (!state.active.load()) return std::nullopt;
    return std::optional<platform::c_streams_held>(std::in_place);
}

// Stream text of a case, after everything that reached the descriptors
// before it.
void append_captured(capped_output& buffer, std::string_view text) {
    descriptor_routing& state = routing_state();
    const auto settled = settle_c_streams(state);
    std::lock_guard guard(state.lock);
    hand_out_pending(state);
    buffer.append(text);
}

// A write of the harness itself past the pipe; none when no pipe is in
// place, and the error of a failed write otherwise.
std::optional<std::error_code> write_past_pipe(platform::original_stream which, std::string_view text) {
    descriptor_routing& state = routing_state();
    if (!state.active.load()) return std::nullopt;
    std::lock_guard guard(state.lock);
    if (state.pipe == nullptr) return std::nullopt;
    return state.pipe->write_original(which, text);
}

// The calling thread's capture buffer, or null when its writes go out.
capped_output* captured_output() noexcept {
    const detail::case_context* context = detail::current_case();
    return context ? context->capture : nullptr;
}

// Unbuffered on purpose: with no put area of its own, the buffer holds no
// state that threads could share, and every write is routed by the thread
// that makes it.
class routing_buffer final : public std::streambuf {
public:
    explicit routing_buffer(platform::original_stream original) : original_(original) {}

    // Where what is not captured goes: the stream's own buffer, found when
    // the routing is put in place.
    void route_past_capture_to(std::streambuf* real) noexcept { real_ = real; }

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::string_view bytes(text, static_cast<std::size_t>(count));
        if (capped_output* buffer = captured_output()) {
            append_captured(*buffer, bytes);
            return count;
        }
        if (const auto written = write_past_pipe(original_, bytes)) return *written ? 0 : count;
        return real_->sputn(text, count);
    }

    // Writes past the pipe are never held back.
    int sync() override { return captured_output() || routing_state().active.load() ? 0 : real_->pubsync(); }

private:
    std::streambuf* real_ = nullptr;
    platform::original_stream original_;
};

struct routing {
    routing_buffer out{platform::original_stream::output};
    routing_buffer err{platform::original_stream::error};
    routing_buffer log{platform::original_stream::error};
};

// Never destroyed: a thread that fail fast left running may be in the
// middle of a write through one of them when the run puts the streams'
// own buffers back.
routing& routing_buffers() {
    static routing* const buffers = new routing;
    return *buffers;
}

}  // namespace

stream_routing::stream_routing() {
    routing& buffers = routing_buffers();
    // A run inside a case's run: the streams are routed already.
    if (std::cout.rdbuf() == &buffers.out) return;
    installed_ = true;
    buffers.out.route_past_capture_to(previous_out_ = std::cout.rdbuf());
    buffers.err.route_past_capture_to(previous_err_ = std::cerr.rdbuf());
    buffers.log.route_past_capture_to(previous_log_ = std::clog.rdbuf());
    std::cout.rdbuf(&buffers.out);
    std::cerr.rdbuf(&buffers.err);
    std::clog.rdbuf(&buffers.log);
}

stream_routing::~stream_routing() {
    if (!installed_) return;
    std::cout.rdbuf(previous_out_);
    std::cerr.rdbuf(previous_err_);
    std::clog.rdbuf(previous_log_);
}

case_scope::case_scope(std::string_view name, capped_output* buffer) noexcept
    : context_{name, buffer, {}, {}, {}, nullptr, {}}, previous_(detail::active_case) {
    detail::active_case = &context_;
    if (buffer == nullptr) return;
    descriptor_routing& state = routing_state();
    std::lock_guard guard(state.lock);
    // What arrived before belongs to the cases that were running then.
    hand_out_pending(state);
    state.running.push_back({name, buffer});
}

case_scope::~case_scope() {
    if (context_.capture != nullptr) {
        descriptor_routing& state = routing_state();
        const auto settled = settle_c_streams(state);
        std::lock_guard guard(state.lock);
        hand_out_pending(state);
        std::erase_if(state.running, [&](const auto& each) { return each.buffer == context_.capture; });
        // What this case refers to stays as it is from now on: its text is
        // read without the lock.
        state.open_chunk.reset();
    }
    detail::active_case = previous_;
}

run_descriptor_capture::run_descriptor_capture(bool wanted) {
    if (!wanted) return;
    descriptor_routing& state = routing_state();
    {
        std::lock_guard guard(state.lock);
        if (state.pipe != nullptr) return;
    }
    try {
        pipe_ = std::make_unique<platform::descriptor_capture>();
    } catch (const std::system_error&) {
        return;
    }
    {
        std::lock_guard guard(state.lock);
        state.pipe = pipe_.get();
        state.active.store(true);
    }
    std::lock_guard guard(state.drain_lock);
    state.undrained = pipe_.get();
}

run_descriptor_capture::~run_descriptor_capture() {
    if (pipe_ == nullptr) return;
    descriptor_routing& state = routing_state();
    std::optional<platform::c_streams_held> settled;
    std::thread drain;
    {
        std::lock_guard guard(state.drain_lock);
        if (state.undrained != nullptr) {
            // With no thread inside the C library's streams and nothing
            // there to push out, nothing below writes to the pipe, which
            // may then stay undrained. Otherwise a printf may be waiting on
            // a full pipe, or the push below would: the drain starts now.
            settled.emplace(platform::only_if_free);
            if (!settled->held() || platform::c_streams_hold_bytes()) {
                settled.reset();
                if (!start_drain(state)) hold_streams_emptying_the_pipe(state, settled);
            }
            state.undrained = nullptr;
        }
        drain = std::move(state.drain);
    }
    // Taken while the drain still makes room, so that a case thread stuck
    // in a printf on a full pipe gets out; held to the end, so that no
    // printf starts on the pipe once the drain is gone, and taken before
    // the capture's lock, as everywhere: a case thread that ends as the run
    // does holds these first and waits for that.
    if (!settled) settled.emplace();
    if (drain.joinable()) {
        pipe_->stop_waiting();
        drain.join();
    }
    {
        std::lock_guard guard(state.lock);
        pipe_->restore();
        // What reached the pipe before 1 and 2 were given back.
        hand_out_pending(state);
        state.open_chunk.reset();
        state.pipe = nullptr;
        state.active.store(false);
    }
    pipe_.reset();
}

bool look_at_the_captured_pipe() {
    descriptor_routing& state = routing_state();
    if (!state.active.load()) return false;
    std::lock_guard guard(state.drain_lock);
    if (state.undrained == nullptr) return false;
    if (!state.undrained->holds_bytes()) return true;
    if (start_drain(state)) return false;
    // No thread to drain with: this look drains what waits, and the next
    // one tries again.
    std::lock_guard pipe_guard(state.lock);
    hand_out_pending(state);
    return true;
}

void drain_the_captured_pipe_now() {
    descriptor_routing& state = routing_state();
    if (!state.active.load()) return;
    std::lock_guard guard(state.drain_lock);
    if (state.undrained == nullptr || start_drain(state)) return;
    // No thread to drain with: the run goes on as without a pipe, which a
    // case could otherwise fill with nobody left to empty it.
    std::optional<platform::c_streams_held> settled;
    hold_streams_emptying_the_pipe(state, settled);
    std::lock_guard pipe_guard(state.lock);
    state.pipe->restore();
    hand_out_pending(state);
    state.pipe = nullptr;
    state.active.store(false);
    state.undrained = nullptr;
}

namespace {

// The capture's lock, unless a thread that cannot go on holds it: tried
// for a second rather than waited for with a timed lock, which the
// sanitizers' lock tracking does not see.
std::unique_lock<std::mutex> lock_unless_stuck(descriptor_routing& state) {
    std::unique_lock guard(state.lock, std::defer_lock);
    const auto give_up_at = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!guard.try_lock()) {
        if (std::chrono::steady_clock::now() > give_up_at) return guard;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return guard;
}

}  // namespace

std::string captured_so_far(const detail::case_context& context) {
    if (context.capture == nullptr) return {};
    descriptor_routing& state = routing_state();
    // The stopped thread holds the lock only if it ended the process in the
    // middle of an append: its buffer is then half written and not read.
    const auto guard = lock_unless_stuck(state);
    if (!guard.owns_lock()) return {};
    hand_out_pending(state);
    return context.capture->text();
}

std::string captured_so_far_of_running(std::string_view name) {
    descriptor_routing& state = routing_state();
    // The C library's stdout is unbuffered while the pipe is in place, so
    // what the case's printf calls wrote is in the pipe already.
    const auto guard = lock_unless_stuck(state);
    if (!guard.owns_lock()) return {};
    hand_out_pending(state);
    // Read while it is still listed: its buffer lives as long as that.
    for (const auto& each : state.running)
        if (each.name == name) return each.buffer->text();
    return {};
}

void write_harness_error(std::string_view text) noexcept {
    if (write_past_pipe(platform::original_stream::error, text)) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void print(std::string_view text) {
    if (capped_output* buffer = captured_output()) {
        append_captured(*buffer, text);
        return;
    }
    std::cout << text << std::flush;
}

void eprint(std::string_view text) {
    if (capped_output* buffer = captured_output()) {
        append_captured(*buffer, text);
        return;
    }
    std::cerr << text << std::flush;
}

}  // namespace harness
