#include "listener_id.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace kiv {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

// The COM and LPT ports go up to 9, and Win32 counts the superscript
// digits one to three (UTF-8 C2 B9, C2 B2, C2 B3) as ports too.
bool is_port_number(std::string_view digit) {
    if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
    return digit == "\u00b9" || digit == "\u00b2" || digit == "\u00b3";
}

// Win32 maps these names, in any case and with any extension ("nul.txt"),
// to devices in every directory, so such an id would name no directory.
bool names_a_windows_device(std::string_view id) {
    std::string_view stem = id.substr(0, id.find('.'));
    // "CON .txt" is the console too: blanks before the extension go.
    while (stem.ends_with(' ')) stem.remove_suffix(1);
    static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    if (std::ranges::any_of(plain, [&](std::string_view device) { return equal_ignoring_case(stem, device); })) {
        return true;
    }
    return stem.size() >= 4 &&
           (equal_ignoring_case(stem.substr(0, 3), "COM") || equal_ignoring_case(stem.substr(0, 3), "LPT")) &&
           is_port_number(stem.substr(3));
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, UTF-8 C2 80 to
// C2 9F). A line break or tab in an id would split the lines that list
// prints, and Windows allows none of 1 to 31 in a name.
bool has_control_character(std::string_view id) {
    for (std::size_t i = 0; i < id.size(); ++i) {
        const auto byte = static_cast<unsigned char>(id[i]);
        if (byte < 0x20 || byte == 0x7f) return true;
        if (byte == 0xc2 && i + 1 < id.size()) {
            const auto next = static_cast<unsigned char>(id[i + 1]);
            if (next >= 0x80 && next <= 0x9f) return true;
        }
    }
    return false;
}

// File systems hold names of at most 255 bytes on POSIX and 255 UTF-16
// units on Windows; a longer id could name no directory.
constexpr std::size_t longest_name = 255;

std::size_t name_length(std::string_view id, handoff::path_rules rules) {
    if (rules == handoff::path_rules::posix) return id.size();
    // One UTF-16 unit per UTF-8 sequence, two for a four-byte one.
    std::size_t units = 0;
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xc0) != 0x80) ++units;
        if (byte >= 0xf0) ++units;
    }
    return units;
}

}  // namespace

std::optional<std::string> listener_id_problem(std::string_view id, handoff::path_rules rules) {
    if (id.empty()) return "it is empty";
    if (id == "." || id == "..") return "it names a directory, not a listener";
    if (id.find('\0') != std::string_view::npos) return "it contains a NUL character";
    if (id.find_first_of("/\\") != std::string_view::npos) return "it contains a path separator";
    if (has_control_character(id)) return "it contains a control character";
    if (name_length(id, rules) > longest_name) return "it is longer than a file name may be (255)";
    if (rules == handoff::path_rules::windows) {
        // ':' would open a stream or name a drive, '?' and '*' are
        // wildcards, and Win32 refuses the rest in any name.
        if (const auto at = id.find_first_of("<>:\"|?*"); at != std::string_view::npos) {
            return "it contains '" + std::string(1, id[at]) + "', which Windows does not allow in a name";
        }
        // Win32 drops trailing dots and blanks from a name, so "x." would
        // share the directory of "x".
        if (id.ends_with('.') || id.ends_with(' ')) return "it ends with a dot or a blank";
        if (names_a_windows_device(id)) return "it names a device";
    }
    return std::nullopt;
}

}  // namespace kiv
