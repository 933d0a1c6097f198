// Lossy UTF-8 decoding yields valid UTF-8 for any bytes and gives valid
// UTF-8 back unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.hpp"
#include "support/property.hpp"

namespace {

// An oracle of its own, by code point arithmetic rather than by the lead-byte
// table the decoder uses: decode each sequence, then reject overlong forms,
// surrogates and values above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t value = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if ((byte & 0xC0) != 0x80) return false;
            value = (value << 6) | (byte & 0x3F);
        }
        constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// Whether the library's own sequence check walks the whole text.
bool sequence_lengths_cover(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = platform::utf8_sequence_length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string output = platform::lossy_utf8(input);

    fuzz::require_property(is_valid_utf8(output), "lossy output is not valid UTF-8", input);
    const bool valid = is_valid_utf8(input);
    if (valid) fuzz::require_property(output == input, "valid input did not come back unchanged", input);
    fuzz::require_property(sequence_lengths_cover(input) == valid, "the sequence check disagrees with the oracle",
                           input);
    // Every invalid byte is replaced, never dropped: the output cannot be
    // shorter than the input.
    fuzz::require_property(output.size() >= input.size(), "lossy output lost bytes", input);
    return 0;
}
