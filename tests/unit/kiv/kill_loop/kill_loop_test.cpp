// Messages under fire: senders and readers run together while readers are
// killed at random moments. Every message that `send` accepted must end up
// printed whole by some read or still pending; a read that ended with 0
// printed only whole messages, and no message twice over such reads. A
// message printed by a read that was killed may be printed again (at least
// once delivery). The same again with half of the readers each the first
// process of a PID namespace of its own, as readers in containers that
// share a home are: their process ids mean nothing to the others, and each
// of them is pid 1 there.

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/self.hpp"
#include "platform/text.hpp"
#include "tool_sandbox.hpp"

namespace {

constexpr int senders = 2;
constexpr int messages_per_sender = 150;

std::string message_text(int sender, int index) {
    // Long enough that a kill often lands in the middle of printing one.
    return "msg-" + std::to_string(sender) + "-" + std::to_string(index) + "-" + std::string(4000, 'x') + "-end";
}

struct read_output {
    bool exited_0 = false;
    std::string out;
};

// How a reader is started: the program, and the arguments before kiv's own.
struct reader_start {
    std::filesystem::path program;
    std::vector<std::string> before;
};

reader_start started_here() {
    return {kiv_test::tool_path(), {}};
}

// kiv as pid 1 of a new PID namespace, with its own /proc to match;
// --kill-child takes kiv along when unshare is killed, and the kill of the
// run's process group reaches both anyway.
reader_start started_in_a_pid_namespace() {
    return {"/usr/bin/unshare",
            {"--pid", "--fork", "--mount-proc", "--kill-child", platform::lossy_path_text(kiv_test::tool_path())}};
}

kiv_test::tool_run read_once(const kiv_test::sandbox& home, const reader_start& start,
                             std::optional<std::chrono::milliseconds> kill_after) {
    std::vector<std::string> arguments = start.before;
    arguments.insert(arguments.end(), {"read", "loop"});
    return kill_after ? home.run_program_killed_after(*kill_after, start.program, std::move(arguments))
                      : home.run_program(start.program, std::move(arguments));
}

// What the senders and readers did while they ran together.
struct loop_record {
    std::set<std::string> sent;
    std::vector<read_output> reads;
    int killed_reads = 0;
    int reads_elsewhere = 0;
};

// Runs the senders to their end while the readers read, three reads in
// four killed after a random time; then one last read takes what is left.
loop_record send_and_read_under_fire(const kiv_test::sandbox& home, const std::vector<reader_start>& readers) {
    loop_record record;
    std::mutex mutex;
    std::atomic<int> senders_running{senders};
    {
        std::vector<std::jthread> threads;
        for (int s = 0; s < senders; ++s) {
            threads.emplace_back([&, s] {
                for (int i = 0; i < messages_per_sender; ++i) {
                    const std::string text = message_text(s, i);
                    if (home.run({"send", "loop", text}).code == 0) {
                        const std::lock_guard lock(mutex);
                        record.sent.insert(text);
                    }
                }
                --senders_running;
            });
        }
        for (std::size_t r = 0; r < readers.size(); ++r) {
            threads.emplace_back([&, r] {
                std::mt19937 random(static_cast<unsigned>(r * 7919 + 17));
                // A read in a namespace of its own takes some 10 ms, most
                // of it unshare's set-up; limits within that land most
                // kills while it runs rather than after it has ended.
                std::uniform_int_distribution<int> limit_ms(1, readers[r].before.empty() ? 40 : 12);
                while (senders_running > 0) {
                    const bool kill = random() % 4 != 0;
                    const auto run =
                        read_once(home, readers[r],
                                  kill ? std::optional(std::chrono::milliseconds(limit_ms(random))) : std::nullopt);
                    // A read left alone must work wherever it runs, or
                    // the readers elsewhere would test nothing.
                    if (!kill) {
                        EXPECT_EQ(run.code, 0) << run.err;
                    }
                    const std::lock_guard lock(mutex);
                    record.reads.push_back({run.code == 0, run.out});
                    record.killed_reads += run.code != 0;
                    record.reads_elsewhere += !readers[r].before.empty();
                }
            });
        }
    }
    // Whatever is left, claims of killed readers included, comes out now.
    const auto last = home.run({"read", "loop"});
    EXPECT_EQ(last.code, 0) << last.err;
    record.reads.push_back({last.code == 0, last.out});
    const auto empty = home.run({"read", "loop"});
    EXPECT_EQ(empty.out, "");
    return record;
}

// How often each sent message was printed, by finished and by killed reads.
struct printed_counts {
    std::map<std::string, int> by_finished;
    std::map<std::string, int> by_killed;
};

// A finished read must print whole messages only; a killed one may stop
// anywhere, so only its whole, known lines count.
printed_counts count_printed(const loop_record& record) {
    printed_counts counts;
    for (const auto& read : record.reads) {
        std::size_t start = 0;
        while (start < read.out.size()) {
            const std::size_t end = read.out.find('\n', start);
            const bool whole_line = end != std::string::npos;
            const std::string line = read.out.substr(start, whole_line ? end - start : std::string::npos);
            start = whole_line ? end + 1 : read.out.size();
            const bool known = whole_line && record.sent.contains(line);
            if (read.exited_0) {
                EXPECT_TRUE(known) << "a finished read printed something that is no whole message: "
                                   << line.substr(0, 40);
                if (known) ++counts.by_finished[line];
            } else if (known) {
                ++counts.by_killed[line];
            }
        }
    }
    return counts;
}

void run_kill_loop(const std::vector<reader_start>& readers, const char* label) {
    const kiv_test::sandbox home;
    home.make_listener("loop", platform::current_process_id(), "offline");
    const loop_record record = send_and_read_under_fire(home, readers);
    printed_counts counts = count_printed(record);

    int read_whole = 0;
    int twice_by_finished = 0;
    int twice_with_killed = 0;
    int lost = 0;
    for (const auto& text : record.sent) {
        const int finished = counts.by_finished[text];
        const int total = finished + counts.by_killed[text];
        read_whole += total > 0;
        twice_by_finished += finished > 1;
        twice_with_killed += total > 1 && finished <= 1;
        lost += total == 0;
    }
    std::cout << label << ": sent " << record.sent.size() << ", reads " << record.reads.size() << " (killed "
              << record.killed_reads << ", in other PID namespaces " << record.reads_elsewhere << "), read whole "
              << read_whole << ", printed twice by killed reads " << twice_with_killed
              << ", printed twice by finished reads " << twice_by_finished << ", lost " << lost << std::endl;
    EXPECT_EQ(record.sent.size(), static_cast<std::size_t>(senders * messages_per_sender));
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(twice_by_finished, 0);
}

TEST(kiv_kill_loop, no_message_is_lost_or_shown_partially) {
    run_kill_loop({started_here(), started_here()}, "kill loop");
}

TEST(kiv_kill_loop, no_message_is_lost_with_readers_in_other_pid_namespaces) {
    const kiv_test::sandbox probe;
    const auto unshared = probe.run_program(started_in_a_pid_namespace().program,
                                            {"--pid", "--fork", "--mount-proc", "--kill-child", "true"});
    if (unshared.code != 0) {
        GTEST_SKIP() << "cannot start a process in a new PID namespace here (unshare needs root or user "
                        "namespaces): "
                     << unshared.err;
    }
    run_kill_loop({started_here(), started_in_a_pid_namespace(), started_here(), started_in_a_pid_namespace()},
                  "kill loop, PID namespaces");
}

}  // namespace
