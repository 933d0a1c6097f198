/*
 * Starts small child programs on Windows and compares their exit codes, environment and handles
 * with what was passed in. Replacing the current process must be refused with an error code. The
 * error defined first is the one the shared missing-program test expects here.
 */
#include "child_programs.hpp"

#include "platform/environment.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <climits>

std::error_code missing_program_error() {
    return {ERROR_FILE_NOT_FOUND, std::system_category()};
}

namespace {

TEST(run_captured, all_32_bits_of_the_exit_code_read_as_signed) {
    // Windows holds exit codes as unsigned 32-bit values: -1 travels as 0xFFFFFFFF and -2147483648
    // as 0x80000000, yet both must come back negative.
    for (const std::int64_t code : {-1LL, 0x7FFFFFFFLL, -2147483648LL}) {
        const auto result = platform::run_captured(child_command("exit_code", {std::to_string(code)}));
        EXPECT_EQ(result.exit_code, static_cast<std::int32_t>(code));
    }
}

TEST(run_captured, overrides_replace_variables_whatever_their_case) {
    const auto path = platform::get_environment("PATH");
    ASSERT_TRUE(path.has_value());
    auto command = child_command("echo_env", {"PATH", "HANDOFF_CASE"});
    // Names differing only in case are one variable and the later entry wins, so HANDOFF_CASE
    // reads "second".
    command.environment_overrides = {{"pAtH", "C:\\only"}, {"HANDOFF_CASE", "first"}, {"handoff_case", "second"}};
    const auto result = platform::run_captured(command);
    EXPECT_EQ(split_at_nul(result.standard_output), (std::vector<std::string>{"PATH=C:\\only", "HANDOFF_CASE=second"}));
}

// An inheritable handle of ours, as another thread's pipe end would be
// while it starts its own child, must not reach this child.
TEST(run_captured, child_inherits_only_its_standard_handles) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
    const auto number = [](HANDLE h) { return std::to_string(reinterpret_cast<std::uintptr_t>(h)); };
    const auto result = platform::run_captured(child_command("probe_handles", {number(read), number(write)}));
    // Closed only after the run, so that "closed" in the output describes the child's handles and
    // not ours.
    CloseHandle(read);
    CloseHandle(write);
    EXPECT_EQ(result.standard_output, number(read) + " closed\n" + number(write) + " closed\n");
}

TEST(replace_current_process, is_not_supported) {
    EXPECT_EQ(platform::replace_current_process(child_command("exit_code", {"0"})),
              std::make_error_code(std::errc::not_supported));
}

}  // namespace
