#pragma once
// Making failed writes to standard output visible as errors.

namespace platform {

// Call first thing in main. A write to a closed pipe then fails with an
// error (EPIPE) instead of killing the process with SIGPIPE, so the program
// can undo what it was about to finish. A standard descriptor that was
// closed at start (`>&-`) is filled with /dev/null opened for reading only:
// writes to it still fail (EBADF), and no file opened later can take its
// number and receive output meant for the stream. Windows: nothing to do.
void prepare_standard_streams() noexcept;

}  // namespace platform
