#include "settings/number_parse.hpp"

#include <limits>

namespace harness {

std::variant<std::uint64_t, parse_failure> parse_unsigned(std::string_view text) {
    if (text.empty()) return parse_failure{"cannot parse integer from empty string"};
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    // A lone sign has no digit at all, which reads as an invalid digit.
    if (digits.empty()) return parse_failure{"invalid digit found in string"};
    std::uint64_t value = 0;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    // Digit by digit: the first problem met from the left is the reason.
    for (const char c : digits) {
        if (c < '0' || c > '9') return parse_failure{"invalid digit found in string"};
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return parse_failure{"number too large to fit in target type"};
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace harness
