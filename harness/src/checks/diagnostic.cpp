/*
 * Renders values as text for failure messages. The write functions append one value's form to a
 * diagnostic_sink, many of them through helpers that return a string. shown_text and filled own
 * the sink: they call the writer held in each shown_value, then move the finished string out.
 * Narrow text is quoted byte by byte, while UTF-16 and UTF-32 are read as code points and share
 * one escaping routine.
 */
#include "harness/diagnostic.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "checks/diagnostic_sink.hpp"

#include "platform/text.hpp"
#include "report/utf8_append.hpp"

namespace harness::detail {

namespace {

// The escape of a character that has one, else empty; `quote` is the
// quoting character, which alone among ' and " needs a backslash.
std::string_view escape_of(char32_t c, char quote) {
    // The views point at string literals, so they outlive the call. NUL is no exception to the
    // empty-means-none rule: its escape is the two characters \0.
    switch (c) {
        case '\\':
            return "\\\\";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        case '\0':
            return "\\0";
        case '\'':
            return quote == '\'' ? "\\'" : "";
        case '"':
            return quote == '"' ? "\\\"" : "";
        default:
            return "";
    }
}

std::string control_escape(char32_t c) {
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
    return escaped;
}

// Gives the fewest digits that read back as the same value, whatever the locale.
template <class Float>
std::string shortest_text(Float value) {
    // Enough for the longest shortest form of any of the three types.
    char buffer[128];
    // Float must stay the caller's own type: 0.1f prints as 0.1, but widened to double first it
    // would print as 0.10000000149011612.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return "?";
    // to_chars writes no terminator, so the end pointer sets the length.
    return std::string(buffer, end);
}

// One code point of a quoted text: its escape, \u{...} for a control
// character or a unit that is no character, else its UTF-8.
void append_quoted_code_point(std::string& out, char32_t c, char quote) {
    if (const auto escape = escape_of(c, quote); !escape.empty())
        out += escape;
    else if (c < 0x20 || c == 0x7f || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        out += control_escape(c);
    else
        append_utf8(out, c);
}

// Reads one or two units per character and never looks past count, so a high surrogate in the last
// place stands alone.
std::string quote_utf16(const char16_t* units, std::size_t count) {
    std::string out = "\"";
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t unit = units[i];
        // A high surrogate followed by a low one is one character; either
        // alone is shown as the unit it is.
        if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < count && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff) {
            // Each surrogate carries ten bits: for d83d de00 this is 0x10000 + 0xf400 + 0x200,
            // which is 0x1f600.
            append_quoted_code_point(out, 0x10000 + ((unit - 0xd800) << 10) + (units[i + 1] - 0xdc00), '"');
            // The low surrogate is used up; without this step it would be shown again as a lone
            // unit.
            ++i;
        } else {
            append_quoted_code_point(out, unit, '"');
        }
    }
    return out + "\"";
}

// Units are not paired here: a surrogate is no character in UTF-32, so each one is escaped even
// when a low one follows a high one.
std::string quote_utf32(const char32_t* units, std::size_t count) {
    std::string out = "\"";
    for (std::size_t i = 0; i < count; ++i) append_quoted_code_point(out, units[i], '"');
    return out + "\"";
}

}  // namespace

// Works on bytes because the text need not be valid UTF-8: the bytes 61 ff 0a come out as
// "a\xff\n", with the quotes.
std::string quote_text(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                // Leaves the switch and the rest of the loop body at once, so the escaped byte is
                // not appended a second time.
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\0':
                out += "\\0";
                continue;
            default:
                break;
        }
        char escaped[16];
        if (c < 0x20 || c == 0x7f) {
            std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
            out += escaped;
        } else if (c >= 0x80) {
            // A length of zero means that no valid sequence starts at i; then only this one byte
            // is escaped and the next is tried afresh.
            if (const std::size_t length = platform::utf8_sequence_length(text, i)) {
                out.append(text.substr(i, length));
                // Stops on the sequence's last byte, since the loop adds one more.
                i += length - 1;
            } else {
                // Not text at all: show the byte itself rather than guess.
                std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
                out += escaped;
            }
        } else {
            out += static_cast<char>(c);
        }
    }
    out += "\"";
    return out;
}

std::string quote_char(char c) {
    // Plain char may be signed; without this cast a byte such as 0xe9 would be negative and fail
    // the range test below.
    const auto byte = static_cast<unsigned char>(c);
    // A byte above 0x7f is part of an encoded character, not one by itself.
    if (byte >= 0x80) {
        char escaped[16];
        std::snprintf(escaped, sizeof escaped, "'\\x%02x'", byte);
        return escaped;
    }
    return quote_code_point(byte);
}

// A single quote is escaped here and a double quote is not, the reverse of quoted text.
std::string quote_code_point(char32_t c) {
    std::string out = "'";
    append_quoted_code_point(out, c, '\'');
    return out + "'";
}

// One overload per type, so that no value is converted before its digits are chosen.
std::string floating_text(float value) {
    return shortest_text(value);
}
std::string floating_text(double value) {
    return shortest_text(value);
}
std::string floating_text(long double value) {
    return shortest_text(value);
}

// Formats the address as an integer because the output of %p differs between C libraries.
std::string address_text(const volatile void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
    return text;
}

void write_plain(diagnostic_sink& out, text plain) {
    // append needs a valid pointer even for zero characters, so null data is replaced by an empty
    // literal.
    out.written.append(plain.data() ? plain.data() : "", plain.size());
}
void write_quoted(diagnostic_sink& out, text quoted) {
    out.written += quote_text(quoted);
}
void write_quoted(diagnostic_sink& out, const char16_t* units, std::size_t count) {
    out.written += quote_utf16(units, count);
}
void write_quoted(diagnostic_sink& out, const char32_t* units, std::size_t count) {
    out.written += quote_utf32(units, count);
}
// wchar_t holds UTF-16 on Windows and UTF-32 elsewhere.
void write_quoted(diagnostic_sink& out, const wchar_t* units, std::size_t count) {
    if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
        // Copied unit by unit because wchar_t is a distinct type, and its array may not be read
        // through a char16_t pointer. The other branch copies for the same reason.
        const std::u16string copied(units, units + count);
        out.written += quote_utf16(copied.data(), copied.size());
    } else {
        const std::u32string copied(units, units + count);
        out.written += quote_utf32(copied.data(), copied.size());
    }
}
void write_bool(diagnostic_sink& out, bool value) {
    out.written += value ? "true" : "false";
}
void write_char(diagnostic_sink& out, char value) {
    out.written += quote_char(value);
}
void write_code_point(diagnostic_sink& out, char32_t value) {
    out.written += quote_code_point(value);
}
void write_signed(diagnostic_sink& out, long long value) {
    out.written += std::to_string(value);
}
// Kept apart from the signed form so that values above the signed maximum do not turn negative.
void write_unsigned(diagnostic_sink& out, unsigned long long value) {
    out.written += std::to_string(value);
}
void write_floating(diagnostic_sink& out, float value) {
    out.written += floating_text(value);
}
void write_floating(diagnostic_sink& out, double value) {
    out.written += floating_text(value);
}
void write_floating(diagnostic_sink& out, long double value) {
    out.written += floating_text(value);
}
void write_address(diagnostic_sink& out, const volatile void* pointer) {
    out.written += pointer == nullptr ? std::string("null") : address_text(pointer);
}
// Keeps two digits, so 10 is shown as 0x0a.
void write_byte(diagnostic_sink& out, unsigned char value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(value));
    out.written += text;
}

// Writes only the unit, for a period of num/den seconds. Both numbers must equal a row exactly: 60
// and 1 give "min", while 1 and 3 match nothing and give "[1/3]s".
void write_duration_unit(diagnostic_sink& out, long long num, long long den) {
    struct unit {
        long long num, den;
        std::string_view suffix;
    };
    // The micro sign is spelled as its UTF-8 bytes, so it does not depend on the encoding of the
    // source.
    static constexpr unit units[] = {
        {1, 1'000'000'000, "ns"}, {1, 1'000'000, "\xc2\xb5s"},
        {1, 1'000, "ms"},         {1, 1, "s"},
        {60, 1, "min"},           {3'600, 1, "h"},
        {86'400, 1, "d"},
    };
    for (const auto& known : units) {
        if (known.num == num && known.den == den) {
            out.written += known.suffix;
            return;
        }
    }
    // Appended piece by piece: mingw's GCC 12 takes "[" + text for an
    // overlapping copy (a false -Wrestrict).
    out.written += '[';
    out.written += std::to_string(num);
    // A whole number of seconds needs no fraction: 5 and 1 give "[5]s".
    if (den != 1) {
        out.written += '/';
        out.written += std::to_string(den);
    }
    out.written += "]s";
}

namespace {

// Cuts the type's name out of a compiler's function signature: "f() [T = int]" gives "int".
std::string type_name_in(std::string_view signature) {
    // GCC and clang name T as "[with T = name]" and "[T = name]", at the end.
    const auto at = signature.find("T = ");
    // The last bracket is the closing one, so a name with brackets of its own, such as int[3],
    // stays whole.
    const auto end = signature.rfind(']');
    if (at == std::string_view::npos || end == std::string_view::npos || end < at) return "?";
    // Four is the length of "T = ".
    std::string name(signature.substr(at + 4, end - at - 4));
    // The anonymous namespace as the exception checks name it.
    for (std::size_t found; (found = name.find("{anonymous}")) != std::string::npos;)
        name.replace(found, 11, "(anonymous namespace)");
    // The loop above ends because the replacement never contains the text it looks for.
    return name;
}

}  // namespace

void write_type_name(diagnostic_sink& out, text signature) {
    out.written += type_name_in(signature);
}

void write_unshowable(diagnostic_sink& out, text signature) {
    out.written += '(';
    out.written += type_name_in(signature);
    out.written += ", which cannot be shown)";
}

// The value's type is erased here, so stream must cast the pointer back to the type it came from.
// A fresh stream keeps formatting flags from carrying over between values.
void write_streamed(diagnostic_sink& out, const void* value, void (*stream)(std::ostream&, const void*)) {
    std::ostringstream streamed;
    stream(streamed, value);
    out.written += streamed.str();
}

std::string shown_text(shown_value value) {
    diagnostic_sink out;
    value.write(out, value.value);
    // A member of a local is not moved implicitly; without the move the string would be copied.
    return std::move(out.written);
}

// Puts the arguments into the "{}" places from left to right: "{} of {}" with 1 and 3 gives "1 of
// 3".
std::string filled(text pattern, const shown_value* arguments, std::size_t count) {
    const std::string_view rest_of = pattern;
    std::string_view rest = rest_of;
    diagnostic_sink out;
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = rest.find("{}");
        // More arguments than places: the surplus is left out.
        if (at == std::string_view::npos) break;
        out.written += rest.substr(0, at);
        arguments[i].write(out, arguments[i].value);
        // Only the pattern after this place is searched next, so a "{}" inside a written value is
        // not taken for a place.
        rest.remove_prefix(at + 2);
    }
    // Also keeps any places left over when the arguments run out, as literal "{}".
    out.written += rest;
    return std::move(out.written);
}

}  // namespace harness::detail
