#include "binary_output.hpp"

#include <cstdio>

#include <fcntl.h>
#include <io.h>

namespace fault_tool {

// The C runtime's text mode would turn each LF into CR LF.
void make_standard_output_binary() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace fault_tool
