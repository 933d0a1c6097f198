/*
 * Places 0xFF, a byte that UTF-8 never uses, between two plain letters.
 */
#include "fixture_paths.hpp"

namespace suite_test {

std::filesystem::path path_with_invalid_text() {
    // The literal is split because b is a hex digit and would extend the escape.
    return std::filesystem::path("/tmp/a\xFF"
                                 "b");
}

std::string path_with_invalid_text_as_json(std::string_view replacement) {
    return "/tmp/a" + std::string(replacement) + "b";
}

}  // namespace suite_test
