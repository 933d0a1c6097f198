#pragma once
// The harness's own print functions. While a case runs with capture on,
// what they write goes into that case's captured output (as does whatever
// the case writes to std::cout, std::cerr and std::clog); otherwise it goes
// to the process's standard output or standard error.

#include <string_view>

namespace harness {

void print(std::string_view text);
void eprint(std::string_view text);

}  // namespace harness
