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
    return stem.size() == 4 &&
           (equal_ignoring_case(stem.substr(0, 3), "COM") || equal_ignoring_case(stem.substr(0, 3), "LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::optional<std::string> listener_id_problem(std::string_view id, handoff::path_rules rules) {
    if (id.empty()) return "it is empty";
    if (id == "." || id == "..") return "it names a directory, not a listener";
    if (id.find('\0') != std::string_view::npos) return "it contains a NUL character";
    if (id.find_first_of("/\\") != std::string_view::npos) return "it contains a path separator";
    if (rules == handoff::path_rules::windows) {
        if (id.find(':') != std::string_view::npos) return "it contains ':'";
        // Win32 drops trailing dots and blanks from a name, so "x." would
        // share the directory of "x".
        if (id.ends_with('.') || id.ends_with(' ')) return "it ends with a dot or a blank";
        if (names_a_windows_device(id)) return "it names a device";
    }
    return std::nullopt;
}

}  // namespace kiv
