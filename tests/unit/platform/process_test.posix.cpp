#include "child_programs.hpp"

#include "platform/text.hpp"
#include "scoped_environment.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <set>

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

std::error_code missing_program_error() {
    return {ENOENT, std::system_category()};
}

namespace {

TEST(replace_current_process, runs_the_new_program_with_the_overrides) {
    const auto result = platform::run_captured(
        child_command("exec", {platform::lossy_path_text(child_program("echo_env")), "HANDOFF_EXEC_MARK"}));
    EXPECT_EQ(result.exit_code, 0) << result.standard_error;
    EXPECT_EQ(result.standard_output, std::string("HANDOFF_EXEC_MARK=replaced") + '\0');
}

TEST(replace_current_process, returns_the_error_when_the_program_is_missing) {
    const auto result = platform::run_captured(child_command("exec", {"/nonexistent/program"}));
    EXPECT_EQ(result.exit_code, 4);
    EXPECT_EQ(result.standard_error, "exec failed: " + std::error_code(ENOENT, std::system_category()).message());
}

// Only the standard streams reach the child: not the runner's pipe ends,
// and not a descriptor another thread left without close-on-exec (a file it
// is writing would otherwise stay open for writing in the child).
TEST(run_captured, child_inherits_only_its_standard_streams) {
    const int stray = ::dup(STDERR_FILENO);  // dup() never sets close-on-exec
    ASSERT_GE(stray, 3);
    std::vector<std::string> numbers;
    std::string expected;
    for (int fd = 3; fd < 64; ++fd) {
        numbers.push_back(std::to_string(fd));
        expected += std::to_string(fd) + " closed\n";
    }
    const auto result = platform::run_captured(child_command("probe_handles", numbers));
    ::close(stray);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.standard_output, expected);
}

#ifdef __linux__
// Where the kernel gives no pidfd, the runner drains the pipes and waits on
// threads instead; run so, each case yields what the runner gives here.
TEST(run_captured, without_a_pidfd_the_result_is_the_same) {
    struct row {
        const char* limit;  // of the run inside
        const char* child;
        std::vector<std::string> arguments;
        int exit_code;  // 120: stopped at the limit
    };
    const row rows[] = {
        {"none", "flood", {"2048"}, 0},
        {"none", "exit_code", {"7"}, 7},
        {"1000", "sleep", {"600000"}, 120},
        {"600000", "spawn_grandchild", {platform::lossy_path_text(child_program("sleep")), "300", "grandchild_done"}, 0},
        {"1000",
         "linger_with_grandchild",
         {"600000", platform::lossy_path_text(child_program("sleep")), "30000", "grandchild_done"},
         120},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.child) + " " + r.arguments[0]);
        std::vector<std::string> arguments{"pidfd_open", r.limit, platform::lossy_path_text(child_program(r.child))};
        arguments.insert(arguments.end(), r.arguments.begin(), r.arguments.end());
        const auto without = platform::run_captured(child_command("run_refusing", arguments));
        if (without.exit_code == 5) GTEST_SKIP() << "no seccomp filter here to refuse pidfd_open";
        auto command = child_command(r.child, r.arguments);
        if (std::string_view(r.limit) != "none") command.time_limit = std::chrono::milliseconds(std::stoi(r.limit));
        const auto with = platform::run_captured(command);
        EXPECT_EQ(without.exit_code, r.exit_code) << without.standard_error;
        EXPECT_EQ(with.exit_code, r.exit_code == 120 ? platform::exit_code_when_timed_out : r.exit_code);
        EXPECT_EQ(with.timed_out, r.exit_code == 120);
        EXPECT_EQ(without.standard_output, with.standard_output);
        EXPECT_EQ(without.standard_error, with.standard_error);
    }
}

// A read error on an output pipe leaves that stream empty, a partial
// stream being taken for a whole one otherwise, and the run still ends: on
// the poll, and on the reader threads where no pidfd is given. The child
// ends by itself or, writing on once its reader let go, by SIGPIPE (121).
// Bounded from outside, so that a reader that never lets a failing pipe go
// fails here rather than hangs.
TEST(run_captured, a_stream_whose_read_fails_is_empty_and_the_run_goes_on) {
    for (const char* refusals : {"reads", "reads,pidfd_open"}) {
        SCOPED_TRACE(refusals);
        auto command =
            child_command("run_refusing", {refusals, "none", platform::lossy_path_text(child_program("flood")), "4"});
        command.time_limit = std::chrono::seconds(60);
        const auto result = platform::run_captured(command);
        if (result.exit_code == 5) GTEST_SKIP() << "no seccomp filter here to fail reads";
        EXPECT_FALSE(result.timed_out);
        EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 121) << result.standard_error;
        EXPECT_EQ(result.standard_output, "");
        EXPECT_EQ(result.standard_error, "");
    }
}
#endif

TEST(get_environment, value_that_is_not_utf8_counts_as_unset) {
    auto command = child_command("echo_env", {"HANDOFF_BAD", "HANDOFF_GOOD"});
    command.environment_overrides = {{"HANDOFF_BAD", "a\xFF"}, {"HANDOFF_GOOD", "\xC3\xA9"}};
    const auto result = platform::run_captured(command);
    EXPECT_EQ(split_at_nul(result.standard_output),
              (std::vector<std::string>{"HANDOFF_BAD unset", "HANDOFF_GOOD=\xC3\xA9"}));
}

// For a reader that takes some values as names of files: the bytes as they
// are, text or not.
TEST(get_environment_value, is_the_bytes_whether_text_or_not) {
    const scoped_environment_variable bad("HANDOFF_BAD_VALUE", std::filesystem::path("a\xFF"));
    EXPECT_EQ(platform::get_environment_value("HANDOFF_BAD_VALUE"), std::optional<std::string>("a\xFF"));
    EXPECT_EQ(platform::get_environment("HANDOFF_BAD_VALUE"), std::nullopt);
    EXPECT_EQ(platform::get_environment_value("HANDOFF_SURELY_NOT_SET_ANYWHERE"), std::nullopt);
}

}  // namespace
