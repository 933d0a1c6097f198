// Messages under fire: senders and readers run together while readers are
// killed at random moments. Every message that `send` accepted must end up
// printed whole by some read or still pending; a read that ended with 0
// printed only whole messages, and no message twice over such reads. A
// message printed by a read that was killed may be printed again (at least
// once delivery).

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/self.hpp"
#include "tool_sandbox.hpp"

namespace {

constexpr int senders = 2;
constexpr int messages_per_sender = 150;
constexpr int readers = 2;

std::string message_text(int sender, int index) {
    // Long enough that a kill often lands in the middle of printing one.
    return "msg-" + std::to_string(sender) + "-" + std::to_string(index) + "-" + std::string(4000, 'x') + "-end";
}

struct read_output {
    bool exited_0 = false;
    std::string out;
};

TEST(kiv_kill_loop, no_message_is_lost_or_shown_partially) {
    const kiv_test::sandbox home;
    home.make_listener("loop", platform::current_process_id(), "offline");

    std::mutex mutex;
    std::set<std::string> sent;
    std::vector<read_output> reads;
    std::atomic<int> senders_running{senders};
    int killed_reads = 0;
    {
        std::vector<std::jthread> threads;
        for (int s = 0; s < senders; ++s) {
            threads.emplace_back([&, s] {
                for (int i = 0; i < messages_per_sender; ++i) {
                    const std::string text = message_text(s, i);
                    if (home.run({"send", "loop", text}).code == 0) {
                        const std::lock_guard lock(mutex);
                        sent.insert(text);
                    }
                }
                --senders_running;
            });
        }
        for (int r = 0; r < readers; ++r) {
            threads.emplace_back([&, r] {
                std::mt19937 random(static_cast<unsigned>(r * 7919 + 17));
                std::uniform_int_distribution<int> limit_ms(1, 40);
                while (senders_running > 0) {
                    // Three reads in four are killed after a random time;
                    // the others run to their end.
                    const bool kill = random() % 4 != 0;
                    const auto run =
                        kill ? home.run_killed_after(std::chrono::milliseconds(limit_ms(random)), {"read", "loop"})
                             : home.run({"read", "loop"});
                    const std::lock_guard lock(mutex);
                    reads.push_back({run.code == 0, run.out});
                    killed_reads += run.code != 0;
                }
            });
        }
    }
    // Whatever is left, claims of killed readers included, comes out now.
    const auto last = home.run({"read", "loop"});
    ASSERT_EQ(last.code, 0) << last.err;
    reads.push_back({true, last.out});
    const auto empty = home.run({"read", "loop"});
    EXPECT_EQ(empty.out, "");

    std::map<std::string, int> printed_by_finished;
    std::map<std::string, int> printed_by_killed;
    for (const auto& read : reads) {
        std::size_t start = 0;
        while (start < read.out.size()) {
            const std::size_t end = read.out.find('\n', start);
            const bool whole_line = end != std::string::npos;
            const std::string line = read.out.substr(start, whole_line ? end - start : std::string::npos);
            start = whole_line ? end + 1 : read.out.size();
            const bool known = whole_line && sent.contains(line);
            if (read.exited_0) {
                EXPECT_TRUE(known) << "a finished read printed something that is no whole message: "
                                   << line.substr(0, 40);
                if (known) ++printed_by_finished[line];
            } else if (known) {
                ++printed_by_killed[line];
            }
        }
    }

    int read_whole = 0;
    int twice_by_finished = 0;
    int twice_with_killed = 0;
    int lost = 0;
    for (const auto& text : sent) {
        const int finished = printed_by_finished[text];
        const int total = finished + printed_by_killed[text];
        read_whole += total > 0;
        twice_by_finished += finished > 1;
        twice_with_killed += total > 1 && finished <= 1;
        lost += total == 0;
    }
    std::cout << "kill loop: sent " << sent.size() << ", reads " << reads.size() << " (killed " << killed_reads
              << "), read whole " << read_whole << ", printed twice by killed reads " << twice_with_killed
              << ", printed twice by finished reads " << twice_by_finished << ", lost " << lost << std::endl;
    EXPECT_EQ(sent.size(), static_cast<std::size_t>(senders * messages_per_sender));
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(twice_by_finished, 0);
}

}  // namespace
