/*
 * Sets the high surrogate 0xD800 before a plain b, so no low surrogate completes it.
 */
#include "fixture_paths.hpp"

namespace suite_test {

std::filesystem::path path_with_invalid_text() {
    return std::filesystem::path(std::wstring(L"C:\\T\\a") + wchar_t(0xD800) + L"b");
}

std::string path_with_invalid_text_as_json(std::string_view replacement) {
    // Four backslashes in the source give two in the text, JSON's escape for one.
    return "C:\\\\T\\\\a" + std::string(replacement) + "b";
}

}  // namespace suite_test
