#pragma once
// Stack backtraces of the calling thread, one printable line per frame.

#include <string>
#include <vector>

namespace platform {

// One printable line per frame, innermost first, starting at the caller
// (the capturing function itself is left out). A frame names its module
// and an offset into it, which addr2line resolves.
std::vector<std::string> capture_backtrace();

}  // namespace platform
