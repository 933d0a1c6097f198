#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "stdio_mode.hpp"

namespace harness {

// The C runtime opens them in text mode, which writes "\r\n" for "\n".
void use_binary_stdio() noexcept {
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace harness
