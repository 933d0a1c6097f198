// kiv run as a child process on inputs off the specified paths: files that
// are not regular files, install paths that name no place, renamed copies,
// messages whose reader died, listeners started together.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/owned_file.hpp"
#include "platform/self.hpp"
#include "platform/text.hpp"
#include "tool_sandbox.hpp"

namespace fs = std::filesystem;
using kiv_test::contains;

namespace {

const std::string hint = "No online listeners. Pass --all to include offline.";

TEST(kiv_hostile, directories_in_place_of_files_count_as_missing) {
    const kiv_test::sandbox home;
    fs::create_directories(home.home() / ".claude" / "plugins" / "installed_plugins.json");
    fs::create_directories(home.home() / ".claude" / "LIVE_AGENT_IDS.json");
    const fs::path listener = home.make_listener("odd", platform::current_process_id());
    fs::remove(listener / "info.json");
    fs::create_directories(listener / "info.json");

    const auto list = home.run({"list", "--all"});
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_TRUE(contains(list.out, "odd  offline  (no record)")) << list.out;
    EXPECT_FALSE(contains(list.err, "underflow")) << list.err;

    const auto whoami = home.run({"whoami"});
    EXPECT_EQ(whoami.code, 1) << whoami.err;
    EXPECT_TRUE(contains(whoami.err, "no current agent")) << whoami.err;
}

TEST(kiv_hostile, install_path_with_nul_names_no_target) {
    const kiv_test::sandbox home;
    const kiv_test::install_dir install(kiv_test::tool_path());
    // Cut at the NUL, as the system calls see it, the target would be the
    // installed copy itself.
    const std::string install_path = platform::lossy_path_text(install.executable) + '\0' + "/elsewhere";
    const nlohmann::json manifest = {
        {"plugins", {{"zet@hadrel", nlohmann::json::array({{{"installPath", install_path}}})}}}};
    home.write_manifest(manifest.dump());

    const auto run = home.run({"list"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "HANDOFF")) << run.err;
    EXPECT_FALSE(contains(run.err, "trampoline")) << run.err;
    EXPECT_TRUE(contains(run.err, hint)) << run.err;
}

TEST(kiv_hostile, target_keeps_the_installed_name_whatever_the_copy_is_called) {
    const kiv_test::sandbox home;
    const kiv_test::install_dir install(kiv_test::fake_target_path());
    home.point_manifest_at(install.dir.path());
    const platform::temp_dir elsewhere = platform::temp_dir::create();
    const fs::path renamed = elsewhere.path() / ("kiv-renamed" + kiv_test::tool_path().extension().string());
    fs::copy_file(kiv_test::tool_path(), renamed);

    const auto run =
        home.run_program(renamed, {"whoami"}, {{"FAKE_TARGET_STATE", platform::lossy_path_text(home.home() / "runs")}});
    EXPECT_TRUE(contains(run.err, "HANDOFF: trampoline -> " + platform::lossy_path_text(install.executable)))
        << run.err;
    EXPECT_TRUE(contains(run.out, "fake-target run=0\narg=[whoami]")) << run.out;
}

// A claim belongs to the reader that holds its lock, whatever process id
// its name carries: the id may have been reused by any process since (here
// our own, which is alive), or name a process in another namespace.
TEST(kiv_hostile, claims_of_readers_that_died_go_back_to_pending) {
    const kiv_test::sandbox home;
    const fs::path inbox = home.make_listener("claims", platform::current_process_id(), "offline") / "inbox";
    const std::string own_pid = std::to_string(platform::current_process_id());
    home.write(fs::relative(inbox, home.home()) / ".1-dead.msg.4000000000.reading", "claimed by the dead");
    home.write(fs::relative(inbox, home.home()) / (".2-reused.msg." + own_pid + ".reading"), "pid reused");
    const std::string live_claim = ".3-live.msg.4000000001.reading";
    home.write(fs::relative(inbox, home.home()) / live_claim, "claimed by the living");
    const auto held = platform::open_existing(inbox / live_claim, /*lock=*/true);
    ASSERT_EQ(held.outcome, platform::open_outcome::opened);
    // A pending message of the same name is never overwritten by a
    // recovery.
    home.write(fs::relative(inbox, home.home()) / ".4-twice.msg.4000000000.reading", "stale claim");
    home.write(fs::relative(inbox, home.home()) / "4-twice.msg", "pending");

    const auto poll = home.run({"poll", "claims", "listen", "--once", "--pulse-interval", "5"});
    EXPECT_EQ(poll.code, 0) << poll.err;
    EXPECT_TRUE(contains(poll.out, "MESSAGE: claimed by the dead\n")) << poll.out;
    EXPECT_TRUE(contains(poll.out, "MESSAGE: pid reused\n")) << poll.out;
    EXPECT_TRUE(fs::exists(inbox / "1-dead.msg"));

    const auto read = home.run({"read", "claims"});
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(read.out, "claimed by the dead\npid reused\npending\n");
    EXPECT_TRUE(fs::exists(inbox / live_claim));
    EXPECT_TRUE(fs::exists(inbox / ".4-twice.msg.4000000000.reading"));
}

// Listeners started together: without one lock around "is anyone
// listening?" and "I listen", two of them could both find the id free.
TEST(kiv_hostile, of_listeners_started_together_exactly_one_is_accepted) {
    constexpr int rounds = 5;
    constexpr int contenders = 4;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const kiv_test::sandbox home;
        std::vector<kiv_test::tool_run> runs(contenders);
        std::atomic<int> finished{0};
        {
            std::vector<std::jthread> threads;
            for (auto& run : runs) {
                threads.emplace_back([&] {
                    run = home.run({"poll", "race", "listen", "--once", "--pulse-interval", "60"});
                    ++finished;
                });
            }
            // The losers end at once. Then a message ends the winner's
            // cycle; should several have won, the message ends them all.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (finished < contenders - 1 && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            while (home.run({"send", "race", "over"}).code != 0 && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        int accepted = 0;
        int duplicates = 0;
        for (const auto& run : runs) {
            if (run.code == 0 && contains(run.out, "MESSAGE: over")) ++accepted;
            if (run.code == 1 && contains(run.err, "DUPLICATE: race is already listening")) ++duplicates;
        }
        EXPECT_EQ(accepted, 1);
        EXPECT_EQ(duplicates, contenders - 1);
    }
}

}  // namespace
