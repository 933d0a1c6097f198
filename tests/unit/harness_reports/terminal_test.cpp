#include "platform/terminal.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace {

// The palette numbers its bits red, green, blue; the console blue, green, red.
TEST(console_attribute_for, swaps_red_and_blue_bits) {
    const std::pair<int, int> cases[] = {{0, 0}, {1, 4}, {2, 2}, {3, 6}, {4, 1}, {6, 3}, {7, 7}};
    for (const auto& [palette, attribute] : cases)
        EXPECT_EQ(platform::console_attribute_for(palette), attribute) << palette;
}

}  // namespace
