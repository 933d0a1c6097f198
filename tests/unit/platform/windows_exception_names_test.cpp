#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct exception_case {
    std::uint32_t exit_code;
    // Empty when the code must not be described. The severity bits alone do not settle it:
    // 0x80000003 and 0x80000001 share the warning severity but just the first is named, and
    // 0xFFFFFFFF has the error bits set yet counts as an ordinary exit.
    std::optional<std::string> described;
};

class describe_windows_exception_test : public testing::TestWithParam<exception_case> {};

TEST_P(describe_windows_exception_test, names_exception_codes_only) {
    EXPECT_EQ(platform::describe_windows_exception(GetParam().exit_code), GetParam().described);
}

// Ordinary exit statuses (the C runtime's 3, the harness's 101, exit(-1))
// are not crashes; the system's codes of severity "error" are, named or
// not, and so is the code a case's process aborts with, named as the abort
// is elsewhere (a neighbour of it is not).
INSTANTIATE_TEST_SUITE_P(
    table, describe_windows_exception_test,
    testing::Values(exception_case{0, std::nullopt}, exception_case{3, std::nullopt}, exception_case{101, std::nullopt},
                    exception_case{0xFFFFFFFFU, std::nullopt}, exception_case{0x7FFFFFFFU, std::nullopt},
                    exception_case{0xC0000005U, std::string("EXCEPTION_ACCESS_VIOLATION (0xc0000005)")},
                    exception_case{0xC00000FDU, std::string("EXCEPTION_STACK_OVERFLOW (0xc00000fd)")},
                    exception_case{0xC0000409U, std::string("STATUS_STACK_BUFFER_OVERRUN (0xc0000409)")},
                    exception_case{0x80000003U, std::string("EXCEPTION_BREAKPOINT (0x80000003)")},
                    exception_case{0x80000001U, std::nullopt},
                    exception_case{0xC0001234U, std::string("exception 0xc0001234")},
                    exception_case{0xE0000003U, std::string("SIGABRT (aborted)")},
                    exception_case{0xE0000004U, std::nullopt}));

}  // namespace
