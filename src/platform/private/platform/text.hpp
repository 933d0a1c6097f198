#pragma once
// Text conversions shared by the tool, the harness and the suite. Pure
// functions, the same on every platform.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Decodes bytes as UTF-8, replacing each maximal invalid subpart by U+FFFD
// (the Unicode standard's "substitution of maximal subparts").
std::string lossy_utf8(std::string_view bytes);

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0
// when none does (a stray continuation byte, an invalid lead, an overlong
// form, a surrogate, a truncated sequence).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) noexcept;

// The length in bytes of the character at `at` as lossy_utf8 sees it: a
// well-formed sequence, or the invalid subpart that becomes one U+FFFD.
// Always at least 1, so that a scan always advances.
std::size_t utf8_character_length(std::string_view text, std::size_t at) noexcept;

// The number of characters lossy_utf8 would make of `text`: what a column
// count of UTF-8 text needs.
std::size_t utf8_character_count(std::string_view text) noexcept;

// The longest prefix of `text` of at most `max_bytes` bytes that ends
// between characters, for cutting text to a byte limit without splitting a
// character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) noexcept;

// The path as UTF-8 text; on Windows unpaired surrogates become U+FFFD, on
// POSIX invalid byte sequences do.
std::string lossy_path_text(const std::filesystem::path& path);

// The path named by UTF-8 text (on Windows converted to UTF-16).
std::filesystem::path path_from_utf8(std::string_view text);

#ifdef _WIN32
// Both throw std::system_error (value_too_large) for a text longer than the
// Windows conversion calls take (INT_MAX code units).
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);  // lossy
#endif

}  // namespace platform
