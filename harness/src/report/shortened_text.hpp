#pragma once
// Outside text echoed in a message, cut to a length a reader can take in:
// a name from a hostile report can be megabytes long.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text.hpp"

namespace harness {

inline constexpr std::size_t echoed_text_limit = 256;

// `text` itself when it is at most the limit long, else its first
// characters up to the limit followed by "...".
inline std::string shortened(std::string_view text) {
    if (text.size() <= echoed_text_limit) return std::string(text);
    return std::string(platform::utf8_prefix(text, echoed_text_limit)) + "...";
}

}  // namespace harness
