#include "platform/text.hpp"

#include <cstddef>
#include <cstdint>

namespace platform {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

struct lead_rule {
    std::size_t length;        // bytes of the whole sequence
    unsigned char second_low;  // allowed range of the byte after the lead
    unsigned char second_high;
};

// Well-formed UTF-8 by lead byte (the Unicode standard's table of
// well-formed byte sequences). The narrowed second-byte ranges are what
// rule out overlong forms, surrogates and code points above U+10FFFF.
constexpr lead_rule rule_for(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};  // never starts a sequence
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) noexcept {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    const lead_rule rule = rule_for(lead);
    if (rule.length == 0 || at + rule.length > text.size()) return 0;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < rule.second_low || second > rule.second_high) return 0;
    for (std::size_t i = 2; i < rule.length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (byte < 0x80 || byte > 0xBF) return 0;
    }
    return rule.length;
}

std::size_t utf8_character_length(std::string_view text, std::size_t at) noexcept {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    const lead_rule rule = rule_for(lead);
    if (rule.length == 0) return 1;
    // Take continuation bytes while they can still extend a well-formed
    // sequence; an incomplete prefix is one maximal subpart.
    std::size_t end = at + 1;
    while (end < text.size() && end - at < rule.length) {
        const auto byte = static_cast<unsigned char>(text[end]);
        const bool second = end == at + 1;
        const unsigned char low = second ? rule.second_low : 0x80;
        const unsigned char high = second ? rule.second_high : 0xBF;
        if (byte < low || byte > high) break;
        ++end;
    }
    return end - at;
}

std::size_t utf8_character_count(std::string_view text) noexcept {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += utf8_character_length(text, at)) ++count;
    return count;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) noexcept {
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = end + utf8_character_length(text, end);
        if (next > max_bytes) break;
        end = next;
    }
    return text.substr(0, end);
}

// Written by hand: the standard library has no UTF-8 validator, and the
// deprecated codecvt facets neither substitute nor follow the maximal-subpart
// rule that decides how many U+FFFD an invalid run turns into.
std::string lossy_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            text.push_back(bytes[at++]);  // the common case, kept cheap
            continue;
        }
        const std::size_t length = utf8_character_length(bytes, at);
        if (utf8_sequence_length(bytes, at) == length)
            text.append(bytes.substr(at, length));
        else
            text.append(replacement_character);
        at += length;
    }
    return text;
}

}  // namespace platform
