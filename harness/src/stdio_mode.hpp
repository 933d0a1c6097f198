#pragma once

namespace harness {

// Makes standard output and standard error write bytes as given: a line
// end of the reports is a single line feed on every platform.
void use_binary_stdio() noexcept;

}  // namespace harness
