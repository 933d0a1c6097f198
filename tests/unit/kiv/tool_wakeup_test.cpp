// kiv run as a child process: a listener that waits is woken by what
// arrives in its inbox, whether or not its inbox can be watched. The
// re-scan of a watched inbox is set far beyond any test's bound, so that
// only the watch can deliver where there is one, and so is the pulse (the
// last scan before a pulse would find the message too): a listener that
// misses an arrival is killed by the run's time limit and fails.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/self.hpp"
#include "tool_sandbox.hpp"

namespace fs = std::filesystem;
using kiv_test::contains;

namespace {

// Waits (bounded) until a listener other than this process has written a
// live record for `id`, so that what follows arrives while it waits.
void wait_for_listener(const kiv_test::sandbox& home, const std::string& id) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
        std::ifstream in(home.listener_dir(id) / "info.json");
        const auto record = nlohmann::json::parse(in, nullptr, false);
        if (record.is_object() && record.value("state", "") == "listener" &&
            record.value("pid", 0) != static_cast<std::int64_t>(platform::current_process_id())) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

const std::vector<std::pair<std::string, std::string>> watch_only = {{"KIV_WATCHED_RESCAN_MS", "3600000"}};

// Runs `poll ID listen --once` on a thread of its own with the environment
// given (by default, delivery left to the watch alone), does `meanwhile`
// once the listener listens (at once when not `wait`: a listener that
// writes no record of its own shows no sign), and returns the listener's
// run once it has ended.
kiv_test::tool_run listen_once_while(const kiv_test::sandbox& home, const std::string& id,
                                     const std::function<void()>& meanwhile,
                                     const std::vector<std::pair<std::string, std::string>>& environment = watch_only,
                                     bool wait = true) {
    kiv_test::tool_run listened;
    std::jthread listener([&] {
        listened = home.run({"poll", id, "listen", "--once", "--pulse-interval", "3600"}, environment);
    });
    if (wait) wait_for_listener(home, id);
    meanwhile();
    listener.join();
    return listened;
}

std::vector<std::string> message_lines(const std::string& out) {
    std::vector<std::string> lines;
    for (std::size_t at = out.find("MESSAGE: "); at != std::string::npos; at = out.find("MESSAGE: ", at + 1)) {
        const std::size_t end = out.find('\n', at);
        lines.push_back(out.substr(at + 9, end - at - 9));
    }
    return lines;
}

TEST(kiv_wakeup, a_message_sent_while_the_listener_waits_is_reported) {
    const kiv_test::sandbox home;
    const auto listened = listen_once_while(home, "wait", [&] {
        EXPECT_EQ(home.run({"send", "wait", "hello while waiting"}).code, 0);
    });
    EXPECT_EQ(listened.code, 0) << listened.err;
    EXPECT_EQ(listened.out, "MESSAGE: hello while waiting\n");
}

TEST(kiv_wakeup, messages_arriving_together_are_reported_whole) {
    const kiv_test::sandbox home;
    std::set<std::string> sent;
    for (int i = 0; i < 40; ++i) sent.insert("burst message " + std::to_string(i));
    const auto listened = listen_once_while(home, "burst", [&] {
        std::vector<std::jthread> senders;
        for (int s = 0; s < 4; ++s) {
            senders.emplace_back([&, s] {
                int i = 0;
                for (const auto& text : sent) {
                    if (i++ % 4 == s) home.run({"send", "burst", text});
                }
            });
        }
    });
    // --once ends with the first batch, however many it held.
    EXPECT_EQ(listened.code, 0) << listened.err;
    const auto first = message_lines(listened.out);
    EXPECT_FALSE(first.empty()) << listened.out;
    for (const auto& line : first) EXPECT_TRUE(sent.contains(line)) << line;

    // A new run reports everything pending, each once.
    const auto again = home.run({"poll", "burst", "listen", "--once", "--pulse-interval", "60"});
    const auto all = message_lines(again.out);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), sent);
    EXPECT_EQ(all.size(), sent.size());
}

// A handoff child that inherits a live record does not create the inbox;
// while it is missing there is nothing to watch, and the rescan finds what
// arrives once it exists.
TEST(kiv_wakeup, without_an_inbox_to_watch_the_rescan_reports_arrivals) {
    const kiv_test::sandbox home;
    const fs::path listener_dir = home.make_listener("unwatched", platform::current_process_id());
    fs::remove(listener_dir / "inbox");
    const auto listened = listen_once_while(
        home, "unwatched",
        [&] {
            // No sign shows that the child waits; a message that comes
            // before is reported just the same.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(home.run({"send", "unwatched", "found by the rescan"}).code, 0);
        },
        {{"KIV_HANDOFF_CHILD", "1"}, watch_only[0]}, /*wait=*/false);
    EXPECT_EQ(listened.code, 0) << listened.err;
    EXPECT_EQ(listened.out, "MESSAGE: found by the rescan\n");
}

// The inbox removed under a waiting listener: the watch is lost, set up
// again on the inbox made anew, and delivers what arrives there.
TEST(kiv_wakeup, a_message_after_the_inbox_was_made_anew_is_reported) {
    const kiv_test::sandbox home;
    const auto listened = listen_once_while(home, "anew", [&] {
        // Windows may refuse the removal for a moment while the listener
        // has the inbox open to list or identify it; a user would try
        // again, and so does the test. The message is sent whatever
        // happened, so that a failed removal fails here, not by the
        // listener's time limit.
        const fs::path inbox = home.listener_dir("anew") / "inbox";
        std::error_code removal;
        for (int attempt = 0; attempt < 100; ++attempt) {
            removal.clear();
            fs::remove_all(inbox, removal);
            if (!removal) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_FALSE(removal) << "cannot remove " << inbox << ": " << removal.message();
        EXPECT_EQ(home.run({"send", "anew", "into the new inbox"}).code, 0);
    });
    EXPECT_EQ(listened.code, 0) << listened.err;
    EXPECT_EQ(listened.out, "MESSAGE: into the new inbox\n");
}

}  // namespace
