#include "captured_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using platform::detail::captured_stream;

// Fills the stream with reads of growing sizes, as a pipe hands them out,
// and returns what was written.
std::string fill(captured_stream& stream, std::size_t total) {
    std::string expected;
    std::size_t step = 1;
    while (expected.size() < total) {
        const auto space = stream.space();
        const std::size_t count = std::min({step, space.size(), total - expected.size()});
        for (std::size_t i = 0; i < count; ++i) space[i] = static_cast<char>('a' + (expected.size() + i) % 26);
        expected.append(space.data(), count);
        stream.commit(count);
        step = step * 3 + 1;
    }
    return expected;
}

// Short streams stay in blocks; long ones are read into their result, past
// its reserved room too (the smallest room here); both come back whole and
// in order, and the stream can be used again after a take.
TEST(captured_stream, gives_back_every_byte_short_or_long) {
    constexpr std::size_t long_stream = captured_stream::long_stream;
    const struct {
        std::size_t total;
        bool straight;
    } cases[] = {
        {0, false},
        {1, false},
        {long_stream - 1, false},
        {long_stream + 1, true},
        {long_stream + 2 * captured_stream::read_size + 7, true},
        {5 * long_stream + 3, true},
    };
    captured_stream stream(nullptr, 0);
    for (const auto& each : cases) {
        const std::string expected = fill(stream, each.total);
        EXPECT_EQ(stream.reads_straight(), each.straight) << each.total << " bytes";
        const std::string taken = stream.take();
        ASSERT_EQ(taken.size(), expected.size()) << each.total << " bytes";
        EXPECT_TRUE(taken == expected) << each.total << " bytes";
    }
}

}  // namespace
