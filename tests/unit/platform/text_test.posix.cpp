/*
 * Checks that a path byte which is not UTF-8 is replaced while its neighbours are kept.
 */
#include "platform/text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(path_text, invalid_bytes_of_a_posix_path_become_replacement_characters) {
    // The literal is split because "b" is a hex digit and would join the escape before it.
    EXPECT_EQ(platform::lossy_path_text(std::filesystem::path("/tmp/a\xFF"
                                                              "b")),
              "/tmp/a\xEF\xBF\xBD"
              "b");
}

}  // namespace
