#pragma once
// The process's standard streams: byte streams whose failed writes are seen.

namespace platform {

// Makes standard input, output and error pass bytes unchanged: a line end
// is a single line feed on every platform, as the reports and the child
// programs' outputs are compared byte for byte. Call it before anything is
// read or written. A stream that is not open has nothing to translate, and
// that is the only way setting the mode fails, so it reports nothing.
void use_binary_standard_streams() noexcept;

// Call first thing in main. A write to a closed pipe then fails with an
// error (EPIPE) instead of killing the process with SIGPIPE, so the program
// can undo what it was about to finish. SIGPIPE gets a handler that does
// nothing, not SIG_IGN: a program this process starts (exec resets a
// handled signal) still dies of SIGPIPE by default. A standard descriptor
// that was closed at start (`>&-`) is filled with /dev/null opened for
// reading only: writes to it still fail (EBADF), and no file opened later
// can take its number and receive output meant for the stream. On Windows
// it puts the streams in binary mode, as use_binary_standard_streams does.
void prepare_standard_streams() noexcept;

}  // namespace platform
