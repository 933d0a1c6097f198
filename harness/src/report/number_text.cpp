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

}  // namespace harness
