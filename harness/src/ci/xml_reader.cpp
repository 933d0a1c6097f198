/*
 * Parses a subset of XML in one forward pass and hands elements to a visitor as their tags are
 * met, building no tree. The parsing steps share one cursor, at_: a step starts where the previous
 * one left it, moves it past what it consumed, and on failure its position becomes the offset in
 * the xml_error. Elements recurse through element() and content(), so the depth count is what
 * bounds the call stack. Attribute values are decoded and kept for the visitor, while text and
 * CDATA are passed over.
 */
#include "ci/xml_reader.hpp"

#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/text.hpp"
#include "report/shortened_text.hpp"
#include "report/utf8_append.hpp"

namespace harness {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The cast matters where char is signed: bytes of 0x80 and up would otherwise be negative and fail
// the comparison. Accepting them lets multi-byte UTF-8 names through without decoding them.
bool is_name_char(char c) {
    const auto unit = static_cast<unsigned char>(c);
    return unit >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
}

// The -1 for a non-digit is what ends the digit loop in reference().
int digit_value(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// XML 1.0's Char production: no NUL, no control character but tab, line
// feed and carriage return, no surrogate, neither U+FFFE nor U+FFFF.
bool is_xml_char(char32_t code) {
    if (code < 0x20) return code == 0x9 || code == 0xA || code == 0xD;
    if (code <= 0xD7FF) return true;
    if (code <= 0xDFFF) return false;
    if (code <= 0xFFFD) return true;
    return code >= 0x10000 && code <= 0x10FFFF;
}

// A value past the range is not named, because reference() clamps it and the number written is
// lost by then. Others are padded to at least four digits, so code 1 reads U+0001; the longest,
// U+10FFFF, takes 9 of the 16 bytes with its terminator.
std::string disallowed_reference(char32_t code) {
    if (code > 0x10FFFF) return "a character reference beyond U+10FFFF";
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
    return std::string("a character reference to ") + hex + ", which XML does not allow";
}

// Holds views and references only, so the document and the visitor must outlive it. A reader
// serves one document, since at_ is not rewound.
class reader {
public:
    reader(std::string_view text, const xml_visitor& visit) : text_(text), visit_(visit) {}

    // The visitor's callbacks run inside the try too, so running out of memory in one of them is
    // also turned into an xml_error. The cursor is a member and survives the unwinding, so the
    // error still tells how far reading got.
    void document() {
        try {
            whole_document();
        } catch (const std::bad_alloc&) {
            // A text of a few bytes fits in the string itself: the message
            // needs no more memory than is left.
            fail("out of memory");
        }
    }

private:
    void whole_document() {
        skip_space();
        if (starts_with("<?xml")) skip_past("?>");
        bool root_seen = false;
        // Comments and processing instructions may stand on either side of the root. Once
        // root_seen is set, a further '<' that opens an element falls through to the last branch
        // and is refused.
        for (;;) {
            skip_space();
            if (at_ == text_.size()) break;
            if (starts_with("<!--")) {
                skip_past("-->");
            } else if (starts_with("<?")) {
                skip_past("?>");
            } else if (starts_with("<!")) {
                // Tested after the comment branch, which shares the "<!" prefix; a DOCTYPE ends up
                // here.
                fail("unsupported markup");
            } else if (!root_seen && peek() == '<') {
                element();
                root_seen = true;
            } else {
                fail("content after the root element");
            }
        }
        if (!root_seen) fail("no root element");
    }

    [[noreturn]] void fail(std::string what) const { throw xml_error{at_, std::move(what)}; }
    [[noreturn]] void fail_at(std::size_t offset, std::string what) {
        at_ = offset;
        fail(std::move(what));
    }

    // Undoes the count on return and on a throw alike. Copying is deleted because a copy would
    // decrement once more than was incremented.
    struct depth_guard {
        explicit depth_guard(std::size_t& depth) : depth_(depth) { ++depth_; }
        depth_guard(const depth_guard&) = delete;
        depth_guard& operator=(const depth_guard&) = delete;
        ~depth_guard() { --depth_; }
        std::size_t& depth_;
    };

    // Yields NUL at the end of the text, so callers can compare against a wanted character without
    // a bounds check of their own.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    // substr throws when its start lies beyond the end, so at_ may reach text_.size() but must not
    // pass it.
    bool starts_with(std::string_view prefix) const { return text_.substr(at_).starts_with(prefix); }

    void expect(char c) {
        if (peek() != c) fail(std::string("expected '") + c + "'");
        ++at_;
    }

    void skip_space() {
        while (at_ < text_.size() && is_space(text_[at_])) ++at_;
    }

    void skip_past(std::string_view end) {
        const auto found = text_.find(end, at_);
        if (found == std::string_view::npos) fail("unterminated markup");
        at_ = found + end.size();
    }

    std::string name() {
        const std::size_t begin = at_;
        while (at_ < text_.size() && is_name_char(text_[at_])) ++at_;
        if (at_ == begin) fail("expected a name");
        return std::string(text_.substr(begin, at_ - begin));
    }

    // After '&': one of the five named entities or a numeric reference to
    // a character XML allows. Leading zeros are allowed, so the digits are
    // read to the ';' with the value held at the first one past U+10FFFF.
    void reference(std::string& out) {
        const std::size_t begin = at_;
        if (peek() == '#') {
            ++at_;
            const bool hex = peek() == 'x';
            if (hex) ++at_;
            const std::size_t digits_begin = at_;
            char32_t code = 0;
            // With "#x41;" the value goes 4, then 4 * 16 + 1 = 65, the letter A. The clamp keeps
            // the product at or below 0x110000 * 16 + 15, which fits 32 bits, so a long run of
            // digits cannot wrap round to an allowed character.
            for (int value = 0; at_ < text_.size() && (value = digit_value(text_[at_], hex)) >= 0; ++at_)
                code = std::min<char32_t>(code * (hex ? 16 : 10) + static_cast<char32_t>(value), 0x110000);
            // Reports the position just after the '&' rather than where the digits stopped.
            if (at_ == digits_begin || peek() != ';') fail_at(begin, "bad character reference");
            if (!is_xml_char(code)) fail_at(begin, disallowed_reference(code));
            ++at_;
            append_utf8(out, code);
            return;
        }
        while (at_ < text_.size() && is_name_char(text_[at_])) ++at_;
        if (peek() != ';') fail_at(begin, "unterminated reference");
        const std::string_view body = text_.substr(begin, at_ - begin);
        if (body == "amp") {
            out += '&';
        } else if (body == "lt") {
            out += '<';
        } else if (body == "gt") {
            out += '>';
        } else if (body == "quot") {
            out += '"';
        } else if (body == "apos") {
            out += '\'';
        } else {
            fail_at(begin, "unknown entity");
        }
        // Steps over the ';' that was checked before the name was compared.
        ++at_;
    }

    std::string attribute_value() {
        const char quote = peek();
        if (quote != '"' && quote != '\'') fail("expected a quoted attribute value");
        ++at_;
        std::string value;
        for (;;) {
            if (at_ == text_.size()) fail("unterminated attribute value");
            // The cursor is already past c from here on, hence the at_ - 1 in the checks below.
            const char c = text_[at_++];
            // Only the quote that opened the value closes it; the other kind is ordinary content.
            if (c == quote) break;
            if (c == '<') fail_at(at_ - 1, "'<' in an attribute value");
            if (c == '&') {
                reference(value);
                continue;
            }
            // A name read here is matched against the suite's and echoed
            // in messages: it must be text, as the document's characters
            // must be.
            const auto unit = static_cast<unsigned char>(c);
            if (unit < 0x20 && !is_space(c)) fail_at(at_ - 1, "a character XML does not allow");
            const std::size_t length = unit < 0x80 ? 1 : platform::utf8_sequence_length(text_, at_ - 1);
            if (length == 0) fail_at(at_ - 1, "invalid UTF-8");
            // U+FFFE and U+FFFF, the only non-characters valid UTF-8 holds.
            const std::string_view character = text_.substr(at_ - 1, length);
            if (character == "\xEF\xBF\xBE" || character == "\xEF\xBF\xBF")
                fail_at(at_ - 1, "a character XML does not allow");
            value.append(character);
            // One byte was consumed when c was read, so a three-byte character needs two more.
            at_ += length - 1;
        }
        return value;
    }

    void element() {
        // Checked before the guard counts this element, so 256 nested levels pass and the 257th is
        // refused, at the offset of its '<'.
        if (depth_ == xml_nesting_limit)
            fail("elements nested deeper than " + std::to_string(xml_nesting_limit) + " levels");
        const depth_guard nested(depth_);
        xml_element element;
        element.offset = at_;
        expect('<');
        element.name = name();
        for (;;) {
            const std::size_t before = at_;
            skip_space();
            if (peek() == '/' || peek() == '>') break;
            // If skip_space() did not move, the attribute touches what precedes it, as in
            // a="1"b="2".
            if (at_ == before) fail("expected a space before an attribute");
            if (element.attributes.size() == xml_attribute_limit)
                fail("more than " + std::to_string(xml_attribute_limit) + " attributes on one element");
            std::string attribute = name();
            skip_space();
            expect('=');
            skip_space();
            // emplace leaves the first value in place and returns false for a repeated name, which
            // makes the duplicate an error instead of a silent overwrite.
            if (!element.attributes.emplace(std::move(attribute), attribute_value()).second)
                fail("attribute given twice");
        }
        // Either callback may be left empty; calling an empty std::function would throw. This runs
        // before any child is read, so a parent's start precedes its children's.
        if (visit_.element_start) visit_.element_start(element);
        if (peek() == '/') {
            ++at_;
            expect('>');
        } else {
            expect('>');
            // Returns with the cursor on "</", which the next two expect calls consume.
            content();
            expect('<');
            expect('/');
            const std::size_t end_name_at = at_;
            if (name() != element.name) {
                // name() has moved past the end tag's name; going back makes the error point at
                // its first byte.
                at_ = end_name_at;
                fail("end tag does not match <" + shortened(element.name) + ">");
            }
            skip_space();
            expect('>');
        }
        // Reached by self-closing elements as well, so in a document read without error each start
        // is matched by an end.
        if (visit_.element_end) visit_.element_end(element.name);
    }

    // Text, CDATA, comments and child elements, up to an end tag.
    void content() {
        std::string ignored;
        for (;;) {
            if (at_ == text_.size()) fail("unterminated element");
            if (starts_with("</")) return;
            // The longer "<!" forms must be tested before the bare "<!", which would otherwise
            // refuse them.
            if (starts_with("<![CDATA[")) {
                skip_past("]]>");
            } else if (starts_with("<!--")) {
                skip_past("-->");
            } else if (starts_with("<?")) {
                skip_past("?>");
            } else if (starts_with("<!")) {
                fail("unsupported markup");
            } else if (peek() == '<') {
                element();
            } else if (peek() == '&') {
                ++at_;
                // The decoded character is dropped, yet a malformed or unknown reference in text
                // still stops the reading. Clearing the buffer keeps it from growing with the
                // text.
                reference(ignored);
                ignored.clear();
            } else {
                ++at_;
            }
        }
    }

    std::string_view text_;
    const xml_visitor& visit_;
    std::size_t at_ = 0;
    std::size_t depth_ = 0;
};

}  // namespace

void read_xml(std::string_view document, const xml_visitor& visit) {
    reader(document, visit).document();
}

}  // namespace harness
