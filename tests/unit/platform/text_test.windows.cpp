/*
 * Checks conversion between UTF-8 and the UTF-16 of Windows paths, with input that is invalid on
 * either side.
 */
#include "platform/text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(path_text, unpaired_surrogate_of_a_windows_path_becomes_a_replacement_character) {
    const std::wstring name = std::wstring(L"C:\\a") + wchar_t(0xD800) + L"b";
    EXPECT_EQ(platform::lossy_path_text(std::filesystem::path(name)), "C:\\a\xEF\xBF\xBD"
                                                                      "b");
}

TEST(path_text, widen_and_narrow_convert_between_utf8_and_utf16) {
    // The four-byte character U+1F600 becomes the surrogate pair D83D DE00.
    EXPECT_EQ(platform::widen("\xC3\xA9\xF0\x9F\x98\x80"), std::wstring(L"\u00E9") + wchar_t(0xD83D) + wchar_t(0xDE00));
    EXPECT_EQ(platform::narrow(std::wstring(L"\u00E9") + wchar_t(0xD83D) + wchar_t(0xDE00)),
              "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(platform::widen("a\xFF"
                              "b"),
              L"a\uFFFDb");
}

}  // namespace
