#include "platform/backtrace.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The empty statements after each call keep it a call rather than a jump,
// so that every function here has a frame of its own; the distinct tags
// keep the two callers from being folded into one.
[[gnu::noinline]] std::vector<std::string> captured_here(int tag) {
    auto lines = platform::capture_backtrace();
    asm volatile("" : : "r"(tag) : "memory");
    return lines;
}
[[gnu::noinline]] std::vector<std::string> from_one_caller() {
    auto lines = captured_here(1);
    asm volatile("" ::: "memory");
    return lines;
}
[[gnu::noinline]] std::vector<std::string> from_another_caller() {
    auto lines = captured_here(2);
    asm volatile("" ::: "memory");
    return lines;
}

TEST(capture_backtrace, gives_a_line_per_frame_naming_the_module) {
    const auto lines = platform::capture_backtrace();
    ASSERT_GE(lines.size(), 2u);  // this test and whatever called it
    for (const auto& line : lines) EXPECT_FALSE(line.empty());
    // The caller is this test, linked into this program.
    EXPECT_NE(lines.front().find("platform_tests"), std::string::npos) << lines.front();
}

// The first frame is the caller (the same place for both), the second its
// caller (a different one each): the capturing function itself is left out.
TEST(capture_backtrace, starts_at_the_caller) {
    const auto one = from_one_caller();
    const auto another = from_another_caller();
    ASSERT_GE(one.size(), 2u);
    ASSERT_GE(another.size(), 2u);
    EXPECT_EQ(one[0], another[0]);
    EXPECT_NE(one[1], another[1]);
}

}  // namespace
