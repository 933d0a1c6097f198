#pragma once
// Numbers and times as every report writes them.

#include <chrono>
#include <string>

namespace harness {

// The shortest decimal text that reads back to the same double, never in
// exponent form (consumers of the reports expect plain decimals); zero, of
// either sign, is "0".
std::string shortest_decimal(double value);

// The value with `decimals` digits after the point, rounded as printf's
// "%.*f" rounds it.
std::string fixed_decimal(double value, int decimals);

// "1.500s": an execution time, three decimals.
std::string format_exec_time(std::chrono::duration<double> time);
// "1.50s": the suite time, two decimals.
std::string format_suite_time(std::chrono::duration<double> time);

}  // namespace harness
