#pragma once
// Describing exceptions and bytes for failure messages.

#include <cstddef>
#include <string>
#include <string_view>

namespace harness {

// Names the exception being handled (call inside a catch block):
// "exception of type T: what()" or "exception of type T".
std::string describe_current_exception();

// The length of the well-formed UTF-8 sequence that starts at text[at], or
// 0 when none does.
std::size_t utf8_sequence_at(std::string_view text, std::size_t at) noexcept;

}  // namespace harness
