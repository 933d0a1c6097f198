#pragma once
// The process's standard streams as byte streams.

namespace platform {

// Makes standard input, output and error pass bytes unchanged: a line end
// is a single line feed on every platform, as the reports and the child
// programs' outputs are compared byte for byte. Call it before anything is
// read or written. A stream that is not open has nothing to translate, and
// that is the only way setting the mode fails, so it reports nothing.
void use_binary_standard_streams() noexcept;

}  // namespace platform
