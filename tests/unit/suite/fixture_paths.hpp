#pragma once
// Paths whose text is not valid Unicode: invalid bytes on POSIX, an unpaired
// surrogate on Windows.

#include <filesystem>
#include <string>
#include <string_view>

namespace suite_test {

std::filesystem::path path_with_invalid_text();
// Its text in a manifest, given the replacement character's bytes.
std::string path_with_invalid_text_as_json(std::string_view replacement);

}  // namespace suite_test
