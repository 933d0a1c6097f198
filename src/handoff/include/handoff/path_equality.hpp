#pragma once
// Component-wise path equality. std::filesystem::path's operator== treats
// trailing separators and "." components differently from the rules the tool
// needs, so equality is computed here from the path text alone.

#include <string_view>

namespace handoff {

enum class path_rules {
    windows,  // drive, UNC, device and verbatim prefixes; '/' and '\' separate
    posix,    // no prefixes; only '/' separates
};

// True when the two path texts have the same prefix (kind and value), the
// same presence of a root separator and the same components. Pure: never
// touches the file system. Instantiated for char (UTF-8 or POSIX bytes) and
// wchar_t (Windows UTF-16 units).
template <class Char>
bool paths_equal(std::basic_string_view<Char> a, std::basic_string_view<Char> b, path_rules rules);

// The rule set of the platform this was built for.
constexpr path_rules native_path_rules =
#ifdef _WIN32
    path_rules::windows;
#else
    path_rules::posix;
#endif

}  // namespace handoff
