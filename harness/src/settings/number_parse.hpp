#pragma once
// Decimal integer parsing with the standard reasons that the command line
// and the environment checks quote in their messages.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace harness {

// The reason a text is not an unsigned 64-bit decimal integer.
struct parse_failure {
    std::string reason;  // e.g. "invalid digit found in string"
};

// Accepts one optional leading "+", then decimal digits only; a leading "-"
// counts as an invalid digit.
std::variant<std::uint64_t, parse_failure> parse_unsigned(std::string_view text);

}  // namespace harness
