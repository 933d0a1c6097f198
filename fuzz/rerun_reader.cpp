// The reader of an earlier run's report, either format, never crashes: it
// gives the failed cases' names or a short refusal that names the file. A
// name read from a JUnit document is text XML allows. A report that is
// UTF-8 reads exactly the same behind a UTF-8 byte-order mark and as
// UTF-16 of either byte order with its mark, refusals and their positions
// included.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "platform/text.hpp"
#include "ci/rerun_source.hpp"
#include "support/property.hpp"

namespace {

using reading = std::variant<std::set<std::string>, harness::report_read_failure>;

constexpr std::string_view refusal_start = "cannot read the failed tests of fuzz: ";
// A refusal's own words and position, plus a name cut to 256 bytes.
constexpr std::size_t longest_refusal = refusal_start.size() + 400;

bool same(const reading& a, const reading& b) {
    if (a.index() != b.index()) return false;
    if (const auto* names = std::get_if<std::set<std::string>>(&a)) return *names == std::get<0>(b);
    return std::get<1>(a).message == std::get<1>(b).message;
}

std::string describe(const reading& read) {
    if (const auto* failure = std::get_if<harness::report_read_failure>(&read)) return failure->message;
    std::string names = "names:";
    for (const std::string& name : std::get<std::set<std::string>>(read)) names += " `" + name + "`";
    return names;
}

bool is_xml_text(std::string_view name) {
    if (platform::lossy_utf8(name) != name) return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    return name.find("\xEF\xBF\xBE") == std::string_view::npos && name.find("\xEF\xBF\xBF") == std::string_view::npos;
}

std::string utf16_with_mark(std::string_view utf8, bool big_endian) {
    std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    const auto put = [&](char32_t unit) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
    };
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t length = platform::utf8_sequence_length(utf8, at);
        auto code = static_cast<char32_t>(static_cast<unsigned char>(utf8[at]) & (0xFF >> (length == 1 ? 1 : length + 1)));
        for (std::size_t i = 1; i < length; ++i) code = code << 6 | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
        at += length;
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const reading read = harness::failed_cases_in(text, "fuzz");
    if (const auto* failure = std::get_if<harness::report_read_failure>(&read)) {
        fuzz::require_property(failure->message.starts_with(refusal_start), "a refusal that does not name the file",
                               failure->message);
        fuzz::require_property(failure->message.size() <= longest_refusal, "a refusal too long to read",
                               [&] { return failure->message.substr(0, 1000); });
    } else if (text.find_first_not_of(" \t\r\n") != std::string_view::npos &&
               text[text.find_first_not_of(" \t\r\n")] == '<') {
        for (const std::string& name : std::get<std::set<std::string>>(read))
            fuzz::require_property(is_xml_text(name), "a JUnit name that XML does not allow", name);
    }

    // Marks of its own would be read as marks: only text without one is
    // compared with itself behind one.
    const bool marked = text.starts_with("\xEF\xBB\xBF") || text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
    if (marked || platform::lossy_utf8(text) != text) return 0;
    const std::string behind_mark = "\xEF\xBB\xBF" + std::string(text);
    for (const std::string& encoded : {behind_mark, utf16_with_mark(text, false), utf16_with_mark(text, true)}) {
        const reading again = harness::failed_cases_in(encoded, "fuzz");
        fuzz::require_property(same(read, again), "a report read otherwise behind a mark or as UTF-16",
                               [&] { return describe(read) + "\n  then: " + describe(again); });
    }
    return 0;
}
