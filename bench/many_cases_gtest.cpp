// The cases of many_cases_harness.cpp on GoogleTest, which runs them one
// after the other on its main thread: the peer the harness is held against.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/process.hpp"

namespace {

class one_case : public testing::Test {
public:
    void TestBody() override {
#ifdef SPAWN_CHILD
        platform::process_command command;
        command.program = SPAWN_CHILD;
        const auto result = platform::run_captured(command);
        ASSERT_EQ(result.exit_code, 0);
#endif
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 0; i < CASE_COUNT; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "case_%05d", i);
        testing::RegisterTest("many", name, nullptr, nullptr, __FILE__, __LINE__, [] { return new one_case; });
    }
    return RUN_ALL_TESTS();
}
