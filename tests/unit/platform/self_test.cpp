/*
 * Checks that the process finds its own executable and that environment lookups report a variable
 * without a value as unset.
 */
#include "platform/environment.hpp"
#include "platform/self.hpp"

#include <gtest/gtest.h>

namespace {

TEST(current_executable_path, names_this_test_program) {
    const auto path = platform::current_executable_path();
    EXPECT_TRUE(path.is_absolute());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(path.stem(), "platform_tests");
}

TEST(get_environment, absent_and_unexpressible_names_are_unset) {
    EXPECT_EQ(platform::get_environment("HANDOFF_SURELY_NOT_SET_ANYWHERE"), std::nullopt);
    EXPECT_EQ(platform::get_environment(""), std::nullopt);
    // The equals sign separates name from value, so no variable can be asked for by this name.
    EXPECT_EQ(platform::get_environment("PATH=x"), std::nullopt);
    EXPECT_TRUE(platform::get_environment("PATH").has_value());
}

}  // namespace
