#include "child_programs.hpp"

#include "platform/environment.hpp"
#include "platform/temp_dir.hpp"
#include "platform/text.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <string>
#include <vector>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(run_captured, arguments_reach_the_child_unchanged) {
    const std::vector<std::string> arguments{"plain",
                                             "",
                                             "two words",
                                             "tab\there",
                                             "quote\"inside",
                                             "\"",
                                             "back\\slash",
                                             "trailing\\",
                                             "blank and trailing\\\\",
                                             "\\\"",
                                             "line\nbreak",
                                             "\xC3\xA9t\xC3\xA9 \xE2\x9C\x93",
                                             "*?<>|&"};
    const auto result = platform::run_captured(child_command("echo_args", arguments));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(split_at_nul(result.standard_output), arguments);
    EXPECT_EQ(result.standard_error, "");
}

std::string flood_pattern(std::size_t size, int salt) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + salt) % 251);
    return bytes;
}

TEST(run_captured, drains_both_streams_written_at_once) {
    constexpr std::size_t kib = 4096;  // several times any pipe buffer
    const auto result = platform::run_captured(child_command("flood", {std::to_string(kib)}));
    EXPECT_EQ(result.exit_code, 0);
    ASSERT_EQ(result.standard_output.size(), kib * 1024);
    ASSERT_EQ(result.standard_error.size(), kib * 1024);
    EXPECT_TRUE(result.standard_output == flood_pattern(kib * 1024, 1));
    EXPECT_TRUE(result.standard_error == flood_pattern(kib * 1024, 2));
}

TEST(run_captured, passes_bytes_through_raw) {
    using namespace std::string_literals;
    const auto result = platform::run_captured(child_command("raw_bytes"));
    EXPECT_EQ(result.standard_output, "out:\xFF\xFE\x80:\xC3\xA9:\xE2\x82"s);
    EXPECT_EQ(result.standard_error, "err:\xC0\xAF\0:end"s);
}

TEST(run_captured, child_sees_end_of_input_at_once_and_silence_gives_empty_streams) {
    auto read_command = child_command("read_stdin");
    // An input pipe left open would hang the child: bounded, and told apart
    // from a child that read its end.
    read_command.time_limit = 10s;
    const auto reader = platform::run_captured(read_command);
    EXPECT_FALSE(reader.timed_out) << "the child never saw the end of its input";
    EXPECT_EQ(reader.exit_code, 0);
    EXPECT_EQ(reader.standard_output, "read 0 bytes");

    const auto silent = platform::run_captured(child_command("exit_code", {"0"}));
    EXPECT_EQ(silent.exit_code, 0);
    EXPECT_EQ(silent.standard_output, "");
    EXPECT_EQ(silent.standard_error, "");
}

TEST(run_captured, reports_the_exit_code) {
    for (const std::int32_t code : {0, 1, 42, 101}) {
        const auto result = platform::run_captured(child_command("exit_code", {std::to_string(code)}));
        EXPECT_EQ(result.exit_code, code);
    }
}

TEST(run_captured, overrides_reach_only_the_child) {
    const auto home_before = platform::get_environment("HOME");
    const auto path_before = platform::get_environment("PATH");
    ASSERT_TRUE(path_before.has_value()) << "the test expects PATH to be set";

    auto command = child_command("echo_env", {"HOME", "HANDOFF_NEW", "HANDOFF_EMPTY", "PATH", "HANDOFF_ABSENT"});
    command.environment_overrides = {
        {"HOME", "/first"}, {"HANDOFF_NEW", "n\xC3\xA9w value"}, {"HANDOFF_EMPTY", ""}, {"HOME", "/sandbox/home"}};
    const auto result = platform::run_captured(command);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(split_at_nul(result.standard_output),
              (std::vector<std::string>{"HOME=/sandbox/home", "HANDOFF_NEW=n\xC3\xA9w value",
                                        "HANDOFF_EMPTY=", "PATH=" + *path_before, "HANDOFF_ABSENT unset"}));
    EXPECT_EQ(platform::get_environment("HOME"), home_before);
    EXPECT_EQ(platform::get_environment("HANDOFF_NEW"), std::nullopt);
}

// The time limit stops a child that outlives it, and only such a child:
// one that ends in time keeps its own exit code (a 1 is not taken for a
// stop) and output. The end of both streams is not the end of the child:
// the limit still holds for one that closed them and runs on.
TEST(run_captured, the_time_limit_stops_only_a_child_that_outlives_it) {
    struct row {
        const char* child;
        std::vector<std::string> arguments;
        std::chrono::milliseconds limit;
        bool timed_out;
        int exit_code;
        std::optional<std::string> output;  // not compared when none
    };
    const row rows[] = {
        {"sleep", {"600000"}, 200ms, true, platform::exit_code_when_timed_out, std::nullopt},
        {"sleep", {"0", "done"}, 600000ms, false, 0, "started\ndone"},
        {"exit_code", {"1"}, 600000ms, false, 1, std::nullopt},
        // Long enough for the child to start and write on a loaded machine
        // (a process start under wine can take most of a second).
        {"close_streams_and_sleep", {"600000"}, 3000ms, true, platform::exit_code_when_timed_out, "started\n"},
        {"close_streams_and_sleep", {"200"}, 600000ms, false, 0, "started\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.child) + " " + r.arguments[0]);
        auto command = child_command(r.child, r.arguments);
        command.time_limit = r.limit;
        const auto result = platform::run_captured(command);
        EXPECT_EQ(result.timed_out, r.timed_out);
        EXPECT_EQ(result.exit_code, r.exit_code);
        if (r.output) {
            EXPECT_EQ(result.standard_output, *r.output);
        }
    }
}

TEST(run_captured, missing_program_is_a_start_failure) {
    auto command = child_command("echo_args");
    command.program = command.program.parent_path() / "no_such_program.exe";
    try {
        platform::run_captured(command);
        FAIL() << "started a missing program";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), missing_program_error()) << error.what();
    }
    EXPECT_THROW(platform::run_inheriting(command), std::system_error);
}

// The grandchild inherits the child's output pipes and writes after the
// child has gone: the run must wait for it, time limit or not.
TEST(run_captured, waits_for_a_grandchild_that_holds_the_pipes) {
    auto command = child_command("spawn_grandchild",
                                 {platform::lossy_path_text(child_program("sleep")), "1500", "grandchild_done"});
    command.time_limit = 600000ms;
    const auto result = platform::run_captured(command);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.standard_error, "child done");
    EXPECT_EQ(result.standard_output, "started\ngrandchild_done");
}

// At its time limit the whole tree of the run goes: a grandchild holding
// the output pipes would otherwise keep the run waiting until it ends on
// its own (and write its text).
TEST(run_captured, time_limit_ends_a_grandchild_that_holds_the_pipes) {
    auto command = child_command("linger_with_grandchild", {"600000", platform::lossy_path_text(child_program("sleep")),
                                                            "30000", "grandchild_done"});
    command.time_limit = 500ms;
    const auto result = platform::run_captured(command);
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.exit_code, platform::exit_code_when_timed_out);
    EXPECT_EQ(result.standard_output.find("grandchild_done"), std::string::npos) << result.standard_output;
}

// Long-running children are started while short runs start on other
// threads. Were a short run's pipe end inherited by a long child, that run
// would not end before the long child, which waits for a file created only
// after every short run has finished: it would give up and exit 2.
TEST(run_captured, parallel_runs_do_not_hold_each_other_up) {
    const auto dir = platform::temp_dir::create();
    const auto release = dir.path() / "release";
    constexpr int long_runs = 3;
    constexpr int short_threads = 3;
    constexpr int short_runs = 10;

    std::atomic<int> waiting{long_runs + short_threads};
    auto start_together = [&] {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
    };

    std::vector<std::optional<std::int32_t>> long_codes(long_runs);
    std::vector<std::vector<std::string>> short_outputs(short_threads);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < long_runs; ++i) {
            threads.emplace_back([&, i] {
                start_together();
                try {
                    long_codes[i] = platform::run_captured(
                                        child_command("wait_file", {platform::lossy_path_text(release), "60000"}))
                                        .exit_code;
                } catch (const std::exception& error) {
                    ADD_FAILURE() << error.what();
                }
            });
        }
        std::vector<std::jthread> short_threads_running;
        for (int t = 0; t < short_threads; ++t) {
            short_threads_running.emplace_back([&, t] {
                start_together();
                try {
                    for (int r = 0; r < short_runs; ++r) {
                        const std::string tag = std::to_string(t) + ":" + std::to_string(r);
                        short_outputs[t].push_back(
                            platform::run_captured(child_command("echo_args", {tag})).standard_output);
                    }
                } catch (const std::exception& error) {
                    ADD_FAILURE() << error.what();
                }
            });
        }
        short_threads_running.clear();  // joins: every short run is done
        std::ofstream(release).put('x');
    }
    for (int i = 0; i < long_runs; ++i) EXPECT_EQ(long_codes[i], 0) << "long run " << i;
    for (int t = 0; t < short_threads; ++t) {
        ASSERT_EQ(short_outputs[t].size(), static_cast<std::size_t>(short_runs));
        for (int r = 0; r < short_runs; ++r) {
            EXPECT_EQ(short_outputs[t][r], std::to_string(t) + ":" + std::to_string(r) + '\0');
        }
    }
}

TEST(run_inheriting, returns_the_exit_code) {
    EXPECT_EQ(platform::run_inheriting(child_command("exit_code", {"42"})), 42);
    EXPECT_EQ(platform::run_inheriting(child_command("exit_code", {"0"})), 0);
}

TEST(process_is_alive, true_for_us_false_for_a_reaped_child) {
    EXPECT_TRUE(platform::process_is_alive(platform::current_process_id()));
    const auto result = platform::run_captured(child_command("report_pid"));
    ASSERT_EQ(result.exit_code, 0);
    const auto pid = static_cast<std::uint32_t>(std::stoul(result.standard_output));
    EXPECT_NE(pid, platform::current_process_id());
    EXPECT_FALSE(platform::process_is_alive(pid));
}

}  // namespace
