#pragma once
// Stack backtraces of the calling thread for failure reports.

#include <string>
#include <vector>

namespace harness {

// One printable line per frame, innermost first, starting at the caller's
// caller (the capturing function itself is left out).
std::vector<std::string> capture_backtrace();

}  // namespace harness
