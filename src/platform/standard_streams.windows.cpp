#include "platform/standard_streams.hpp"

#include <cstdio>

#include <fcntl.h>
#include <io.h>

namespace platform {

// The C runtime opens them in text mode, which writes "\r\n" for "\n" and
// reads a Ctrl-Z as the end of the input. Anything already buffered goes
// out under the old mode first.
void use_binary_standard_streams() noexcept {
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

// Windows has no SIGPIPE: a write to a closed pipe fails with
// ERROR_NO_DATA, and a missing standard handle makes writes fail too. What
// is left is the text mode, which would change the bytes a program passes
// on (a message's "\n" written as "\r\n", a Ctrl-Z read as the end).
void prepare_standard_streams() noexcept {
    use_binary_standard_streams();
}

}  // namespace platform
