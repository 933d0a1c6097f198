/*
 * Makes arbitrary bytes fit for an XML document. Both the attribute and the CDATA writer first
 * pass their input through xml_characters, so they deal only with valid UTF-8 that XML can hold.
 * The attribute writer then escapes character by character, while the CDATA writer applies
 * replacements to the whole text, in an order that matters.
 */
#include "report/xml_text.hpp"

#include "platform/text.hpp"

namespace harness {

namespace {

// One left-to-right pass: text that a replacement brings together is not
// searched again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string result;
    std::size_t done = 0;
    // `from` must not be empty: the search would find it at `done` forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, done)) {
        result.append(text, done, at - done).append(to);
        done = at + from.size();
    }
    text = result.append(text, done);
}

}  // namespace

std::string xml_characters(std::string_view bytes) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    const std::string text = platform::lossy_utf8(bytes);
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto unit = static_cast<unsigned char>(text[at]);
        const std::string_view rest = std::string_view(text).substr(at);
        if (unit < 0x20 && unit != '\t' && unit != '\n' && unit != '\r') {
            result += replacement;
        } else if (rest.starts_with("\xEF\xBF\xBE") || rest.starts_with("\xEF\xBF\xBF")) {
            result += replacement;
            // Skips two of the character's three bytes; the loop's own ++at skips the last.
            at += 2;
        } else {
            result += text[at];
        }
    }
    return result;
}

std::string xml_cdata(std::string_view bytes, xml_line_ends form) {
    std::string text = xml_characters(bytes);
    // Goes first, because the later replacements insert "]]>" of their own, which this one would
    // split again. "a]]>b" becomes "a]]]]><![CDATA[>b": one section ends after the text's two
    // brackets and the next begins with its '>'.
    replace_all(text, "]]>", "]]]]><![CDATA[>");
    replace_all(text, "<?", "<]]><![CDATA[?");
    replace_all(text, "\n", "]]>&#xA;<![CDATA[");
    if (form == xml_line_ends::as_references) replace_all(text, "\r", "]]>&#xD;<![CDATA[");
    replace_all(text, "<![CDATA[]]>", "");
    return "<![CDATA[" + text + "]]>";
}

std::string xml_attribute(std::string_view bytes, xml_line_ends form) {
    const bool references = form == xml_line_ends::as_references;
    std::string result;
    // Going byte by byte is enough: the characters escaped here are ASCII, and no byte of a
    // multi-byte UTF-8 character is.
    for (const char c : xml_characters(bytes)) {
        switch (c) {
            case '&':
                result += "&amp;";
                break;
            case '<':
                result += "&lt;";
                break;
            case '"':
                result += "&quot;";
                break;
            case '\n':
                result += references ? "&#xA;" : "\n";
                break;
            case '\r':
                result += references ? "&#xD;" : "\r";
                break;
            case '\t':
                result += references ? "&#x9;" : "\t";
                break;
            default:
                result += c;
        }
    }
    return result;
}

}  // namespace harness
