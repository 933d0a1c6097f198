/*
 * Checks that a new temporary directory grants its owner full access and others none.
 */
#include "platform/temp_dir.hpp"

#include <gtest/gtest.h>

namespace {

TEST(temp_dir, is_private_to_the_user) {
    const auto dir = platform::temp_dir::create();
    EXPECT_EQ(std::filesystem::status(dir.path()).permissions(), std::filesystem::perms::owner_all);
}

}  // namespace
