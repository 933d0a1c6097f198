#pragma once
// Numbers in the machine-readable reports.

#include <string>

namespace harness {

// The shortest decimal text that reads back to the same double, never in
// exponent form (consumers of the reports expect plain decimals); zero, of
// either sign, is "0".
std::string shortest_decimal(double value);

}  // namespace harness
