#include "report/number_text.hpp"

#include <array>
#include <charconv>

namespace harness {

std::string shortest_decimal(double value) {
    if (value == 0) return "0";
    // Always large enough: fixed notation of the smallest subnormal needs
    // "0." and 323 zeros before its 17 significant digits, and the largest
    // double has 309 integer digits.
    std::array<char, 400> buffer;
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return std::string(buffer.data(), written.ptr);
}

// std::to_chars rounds exactly as printf does, without the C runtime's
// locale: on Windows a case that called exit() holds the runtime in a state
// where printf of a number never returns, and the report must still be
// written.
std::string fixed_decimal(double value, int decimals) {
    // The integer digits of the largest double, the point and the decimals
    // asked for here (at most three).
    std::array<char, 400> buffer;
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    return std::string(buffer.data(), written.ptr);
}

std::string format_exec_time(std::chrono::duration<double> time) {
    return fixed_decimal(time.count(), 3) + "s";
}

std::string format_suite_time(std::chrono::duration<double> time) {
    return fixed_decimal(time.count(), 2) + "s";
}

}  // namespace harness
