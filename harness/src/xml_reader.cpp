/*
 * Checks a small subset of XML in one forward pass and reports its elements through callbacks.
 * `document` handles what surrounds the single root, `element` reads a tag with its attributes,
 * and `content` walks what lies inside, calling `element` again for each child. They share one
 * position, `at_`, which each helper leaves just past what it consumed. The first error throws
 * xml_error with that position, so callbacks may already have run for the part before it. Text is
 * checked but not handed on.
 */
#include "xml_reader.hpp"

#include <cstdint>
#include <vector>

#include "utf8_append.hpp"

namespace harness {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_name_char(char c) {
    const auto unit = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are let through whole, so UTF-8 names pass without being decoded.
    return unit >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
}

class reader {
public:
    reader(std::string_view text, const xml_visitor& visit) : text_(text), visit_(visit) {}

    void document() {
        skip_space();
        if (starts_with("<?xml")) skip_past("?>");
        bool root_seen = false;
        for (;;) {
            skip_space();
            if (at_ == text_.size()) break;
            // Must come before the "<!" test below, which would otherwise refuse comments as
            // unsupported markup.
            if (starts_with("<!--")) {
                skip_past("-->");
            } else if (starts_with("<?")) {
                skip_past("?>");
            } else if (starts_with("<!")) {
                fail("unsupported markup");
            } else if (!root_seen && peek() == '<') {
                element();
                root_seen = true;
            } else {
                // Reached by a second root element and also by stray text before the first one.
                fail("content after the root element");
            }
        }
        if (!root_seen) fail("no root element");
    }

private:
    [[noreturn]] void fail(std::string what) const { throw xml_error{at_, std::move(what)}; }

    // The end of the text reads as '\0', which matches none of the characters the callers look
    // for, so they need no bounds test of their own.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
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
        // The search starts at the opening marker itself, and the position ends just past the
        // closing one.
        at_ = found + end.size();
    }

    std::string name() {
        const std::size_t begin = at_;
        while (at_ < text_.size() && is_name_char(text_[at_])) ++at_;
        if (at_ == begin) fail("expected a name");
        return std::string(text_.substr(begin, at_ - begin));
    }

    // After '&': one of the five named entities or a numeric reference.
    void reference(std::string& out) {
        const auto end = text_.find(';', at_);
        // Ten characters fit the longest code point, "#x10FFFF", with two leading zeros to spare.
        // The limit also keeps a stray '&' from pairing with a ';' far away.
        if (end == std::string_view::npos || end - at_ > 10) fail("unterminated reference");
        const std::string_view body = text_.substr(at_, end - at_);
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
        } else if (body.starts_with('#') && body.size() > 1) {
            const bool hex = body[1] == 'x';
            const std::string_view digits = body.substr(hex ? 2 : 1);
            std::uint32_t code = 0;
            if (digits.empty()) fail("bad character reference");
            for (const char c : digits) {
                // Stays -1 for a character that is no digit in the chosen base, such as 'a' in a
                // decimal reference.
                int value = -1;
                if (c >= '0' && c <= '9') value = c - '0';
                if (hex && c >= 'a' && c <= 'f') value = c - 'a' + 10;
                if (hex && c >= 'A' && c <= 'F') value = c - 'A' + 10;
                if (value < 0) fail("bad character reference");
                // For "#x41" the code goes 4, then 4 * 16 + 1 = 65, which is 'A'.
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(value);
                // Checked after each digit, so the code is at most 0x10FFFF before the next
                // multiplication and cannot overflow 32 bits.
                if (code > 0x10FFFF) fail("bad character reference");
            }
            append_utf8(out, code);
        } else {
            fail("unknown entity");
        }
        // Moved only on success: a failure above is reported at the character after the '&'.
        at_ = end + 1;
    }

    std::string attribute_value() {
        const char quote = peek();
        if (quote != '"' && quote != '\'') fail("expected a quoted attribute value");
        ++at_;
        std::string value;
        for (;;) {
            if (at_ == text_.size()) fail("unterminated attribute value");
            const char c = text_[at_++];
            // Only the quote that opened the value closes it, so the other kind may stand inside.
            // A quote written as a reference is decoded by `reference` and never reaches this
            // test.
            if (c == quote) break;
            if (c == '<') fail("'<' in an attribute value");
            if (c == '&')
                reference(value);
            else
                value += c;
        }
        return value;
    }

    void element() {
        expect('<');
        xml_element element;
        element.name = name();
        for (;;) {
            const std::size_t before = at_;
            skip_space();
            if (peek() == '/' || peek() == '>') break;
            // Refuses <a b="1"c="2">, where the second attribute follows the first value directly.
            // The test comes after the break, since '/' and '>' need no space before them.
            if (at_ == before) fail("expected a space before an attribute");
            std::string attribute = name();
            skip_space();
            expect('=');
            skip_space();
            // The value is read before the insertion is tried, so the error for a repeated name
            // points just past the second value.
            if (!element.attributes.emplace(std::move(attribute), attribute_value()).second)
                fail("attribute given twice");
        }
        // Called once the attributes are complete and before any child, so starts and ends arrive
        // properly nested. An element closed with "/>" gets both calls too.
        if (visit_.element_start) visit_.element_start(element);
        if (peek() == '/') {
            ++at_;
            expect('>');
        } else {
            expect('>');
            content();
            // `content` returns only in front of "</", so this and the next step just consume
            // those two characters.
            expect('<');
            expect('/');
            const std::size_t end_name_at = at_;
            if (name() != element.name) {
                // Goes back so that the error points at the wrong name, not past it.
                at_ = end_name_at;
                fail("end tag does not match <" + element.name + ">");
            }
            skip_space();
            expect('>');
        }
        if (visit_.element_end) visit_.element_end(element.name);
    }

    // Text, CDATA, comments and child elements, up to an end tag.
    void content() {
        // Takes the decoded references, which are thrown away: decoding them is what makes a bad
        // one in text fail.
        std::string ignored;
        for (;;) {
            if (at_ == text_.size()) fail("unterminated element");
            if (starts_with("</")) return;
            // Like the comment test, this has to precede the "<!" test, which would refuse it.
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
                // `reference` expects to start after the '&'; attribute_value has already consumed
                // it when it calls.
                ++at_;
                reference(ignored);
                ignored.clear();
            } else {
                ++at_;
            }
        }
    }

    std::string_view text_;
    // Held by reference, as the text is held by view: both must outlive the reader, which read_xml
    // keeps within a single expression.
    const xml_visitor& visit_;
    std::size_t at_ = 0;
};

}  // namespace

void read_xml(std::string_view document, const xml_visitor& visit) {
    reader(document, visit).document();
}

}  // namespace harness
