/*
 * Checks that shortest_decimal writes a double in plain notation with no more digits than it
 * needs, first against fixed texts, then by reading the text back.
 */
#include "report/number_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

namespace {

TEST(shortest_decimal, prints_plain_shortest_forms) {
    // Negative zero loses its sign, and large or small values are written out with their zeros.
    const std::pair<double, std::string> cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {12.03125, "12.03125"},
        {1.0, "1"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e21, "1000000000000000000000"},
        {1e-7, "0.0000001"},
        {123456.789, "123456.789"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(harness::shortest_decimal(value), expected) << value;
}

TEST(shortest_decimal, reads_back_to_the_same_double_without_an_exponent) {
    // The extremes of the range give the longest texts, where an exponent would be most tempting.
    const double values[] = {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(), 2.0 / 3.0,
                             0.000123456789012345, 98765.4321e10};
    for (const double value : values) {
        const std::string text = harness::shortest_decimal(value);
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

}  // namespace
