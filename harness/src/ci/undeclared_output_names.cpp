#include "ci/undeclared_output_names.hpp"

#include <algorithm>
#include <array>

namespace harness {

namespace {

// Room for a suffix and an extension within the 255 bytes a file name may
// take nearly everywhere.
constexpr std::size_t longest_stem = 120;

bool kept(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// The device names Windows reserves, whatever extension follows them.
bool reserved_on_windows(const std::string& stem) {
    static constexpr std::array<std::string_view, 4> devices{"con", "prn", "aux", "nul"};
    const std::string base = lower(stem.substr(0, stem.find('.')));
    if (std::find(devices.begin(), devices.end(), base) != devices.end()) return true;
    const bool numbered_port =
        base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '0' && base[3] <= '9';
    return numbered_port;
}

std::string readable_stem(std::string_view case_name) {
    std::string stem;
    for (const char c : case_name) stem += kept(c) ? c : '_';
    // No name of dots only (".", ".."), none hidden, none that Windows
    // would shorten by its trailing dot.
    if (stem.empty() || stem.front() == '.') stem.insert(stem.begin(), '_');
    if (stem.size() > longest_stem) stem.resize(longest_stem);
    if (stem.back() == '.') stem.back() = '_';
    if (reserved_on_windows(stem)) stem.insert(stem.begin(), '_');
    return stem;
}

}  // namespace

std::string output_file_names::name_for(std::string_view case_name, std::string_view extension) {
    const std::string stem = readable_stem(case_name);
    std::string name = stem + std::string(extension);
    for (unsigned suffix = 2; !taken_.insert(lower(name)).second; ++suffix)
        name = stem + "-" + std::to_string(suffix) + std::string(extension);
    return name;
}

}  // namespace harness
