/*
 * Turns bytes into a quoted JSON string: the text is first made UTF-8, then escaped byte by byte.
 */
#include "report/json_text.hpp"

#include "platform/text.hpp"

namespace harness {

std::string json_text(std::string_view bytes) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string result = "\"";
    // Bytes of a multi-byte character are all 0x80 or above, so they match no case and are copied
    // unchanged.
    for (const char c : platform::lossy_utf8(bytes)) {
        switch (c) {
            case '"':
                result += "\\\"";
                break;
            case '\\':
                result += "\\\\";
                break;
            case '\b':
                result += "\\b";
                break;
            case '\t':
                result += "\\t";
                break;
            case '\n':
                result += "\\n";
                break;
            case '\f':
                result += "\\f";
                break;
            case '\r':
                result += "\\r";
                break;
            default:
                if (const auto unit = static_cast<unsigned char>(c); unit < 0x20 || unit == 0x7f) {
                    result += "\\u00";
                    result += hex_digits[unit >> 4];
                    result += hex_digits[unit & 0xf];
                } else {
                    result += c;
                }
        }
    }
    return result + "\"";
}

}  // namespace harness
