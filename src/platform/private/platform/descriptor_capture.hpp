#pragma once
// Standard output and error led into a pipe while the process keeps its own
// way to the originals: what the process and the programs it starts write
// to descriptors 1 and 2 is read back here, and what the process means for
// its real output is written past the pipe.

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

enum class original_stream { output, error };

class descriptor_capture {
public:
    // Pushes out what the C library holds for stdout and stderr (it was
    // written before, for the originals), keeps duplicates of descriptors 1
    // and 2 that no started program inherits, and points 1 and 2 at the
    // write end of one pipe, so that the bytes of both are read in the
    // order they were written. On Windows the standard handles that started
    // programs inherit lead into the pipe too. stdout becomes unbuffered,
    // so a printf reaches the pipe in order with writes to descriptor 2 and
    // with what started programs write. Throws std::system_error, having
    // changed nothing.
    descriptor_capture();
    // Gives 1 and 2 back (restore) and closes the pipe: a program that
    // still holds its write end then fails to write there (EPIPE, or
    // SIGPIPE when it does not handle that; on Windows ERROR_NO_DATA).
    ~descriptor_capture();
    descriptor_capture(const descriptor_capture&) = delete;
    descriptor_capture& operator=(const descriptor_capture&) = delete;

    // Waits until the pipe holds bytes (true), or until stop_waiting has
    // been called (false, then at once on every later call). Takes nothing
    // from the pipe.
    bool wait_for_bytes();
    // Ends the current and every later wait_for_bytes.
    void stop_waiting() noexcept;

    // Whether the pipe holds bytes, without taking any.
    bool holds_bytes() const noexcept;

    // What the pipe holds, taken without waiting. Never more than it held
    // when the call began, so that a writer that never stops cannot keep
    // the caller here. Callers take turns: the bytes of two concurrent
    // calls could not be put back in order.
    std::string take_pending();

    // Writes all of `bytes` to where descriptor 1 or 2 led before the
    // capture; the error of a write that failed.
    std::error_code write_original(original_stream which, std::string_view bytes) noexcept;

    // Points 1 and 2 (and the standard handles) back at the originals and
    // gives stdout the buffering the C library gives such a stream. Once;
    // the destructor calls it when nobody did. What was written before is
    // still in the pipe for take_pending, and write_original still works.
    void restore() noexcept;

private:
    struct native;
    std::unique_ptr<native> native_;
};

// Whether the C library's stdout or stderr holds bytes that pushing them
// out would write (a case may have given one a buffer of its own); true
// where the library does not tell.
bool c_streams_hold_bytes() noexcept;

struct only_if_free_t {
    explicit only_if_free_t() = default;
};
inline constexpr only_if_free_t only_if_free{};

// While it lives, the calling thread holds the locks of the C library's
// stdout and stderr, having pushed out what they buffered: no other thread
// is inside a call on them, so the pipe holds every byte those calls have
// written, and none of a call that is still writing (on Windows an
// unbuffered stream writes a character at a time). Taken before any lock
// that a thread draining the pipe needs: a thread inside printf may be
// waiting for room in the pipe.
class c_streams_held {
public:
    c_streams_held() noexcept;
    // Takes them only if no other thread holds either, and pushes nothing
    // out: see held. Where the C library cannot try (Windows), never.
    explicit c_streams_held(only_if_free_t) noexcept;
    ~c_streams_held();
    c_streams_held(const c_streams_held&) = delete;
    c_streams_held& operator=(const c_streams_held&) = delete;

    bool held() const noexcept { return held_; }

private:
    bool held_ = false;
};

}  // namespace platform
