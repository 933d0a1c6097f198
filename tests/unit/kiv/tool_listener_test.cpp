// kiv run as a child process: listener records, the duplicate guard and
// what a handoff child leaves alone.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/self.hpp"
#include "tool_sandbox.hpp"

namespace fs = std::filesystem;
using kiv_test::contains;

namespace {

// Puts listener records in different states into a sandbox, runs kiv against them, and checks the
// output together with the files left behind. The records carry this test process's pid, which is
// alive for the whole run, so whether a listener counts as online turns on the recorded state and
// on the flags passed. Records are compared as raw bytes where kiv must leave them alone and
// parsed as JSON where it must rewrite them. A path that cannot be opened reads as an empty string
// here, so a missing file shows up as a failed comparison or parse.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<std::string> poll_a(const std::string& id) {
    return {"poll", id, "listen", "--once", "--pulse-interval", "2"};
}

TEST(kiv_listener, refuses_a_second_listener_while_the_first_runs) {
    const kiv_test::sandbox home;
    // Our own pid: alive, and not the tool's.
    home.make_listener("dup-test", platform::current_process_id());

    const auto run = home.run(poll_a("dup-test"));
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "DUPLICATE: dup-test")) << run.err;
    // The refusal names the pid from the record, so the user can find the listener that holds the
    // id.
    EXPECT_TRUE(contains(run.err, std::to_string(platform::current_process_id()))) << run.err;
    EXPECT_FALSE(contains(run.out, "PULSE_TRIGGER")) << run.out;
}

// The live record is the one that gets a poll refused in the test above; the child flag alone
// turns the refusal into listening. The sandbox has no manifest, so there is no target that would
// make the child bubble instead.
TEST(kiv_listener, handoff_child_keeps_the_inherited_record_and_inbox) {
    const kiv_test::sandbox home;
    const fs::path listener = home.make_listener("inbox-test", platform::current_process_id());
    home.write(fs::relative(listener, home.home()) / "inbox" / "foo.msg", "hello from foo");
    home.write(fs::relative(listener, home.home()) / "inbox" / "bar.msg", "hello from bar");
    // Taken before the run, so that even a rewrite with equal values but other formatting would be
    // noticed.
    const std::string record_before = read_text(listener / "info.json");

    const auto run = home.run(poll_a("inbox-test"), {{"KIV_HANDOFF_CHILD", "1"}});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "DUPLICATE:")) << run.err;
    // Pending messages end the cycle at once and are reported, not removed.
    EXPECT_TRUE(contains(run.out, "MESSAGE: hello from bar\nMESSAGE: hello from foo\n")) << run.out;
    // The pulse is due after 2 seconds; pending messages end the cycle before that. They come in
    // name order, bar before foo, although foo was written first.
    EXPECT_FALSE(contains(run.out, "PULSE_TRIGGER")) << run.out;
    EXPECT_EQ(read_text(listener / "inbox" / "foo.msg"), "hello from foo");
    EXPECT_EQ(read_text(listener / "inbox" / "bar.msg"), "hello from bar");
    EXPECT_EQ(read_text(listener / "info.json"), record_before);
}

TEST(kiv_listener, takes_over_an_offline_record_and_marks_it_offline_on_exit) {
    const kiv_test::sandbox home;
    // A live pid, but the record says its listener went offline.
    const fs::path listener = home.make_listener("stale-test", platform::current_process_id(), "offline");

    const auto run = home.run({"poll", "stale-test", "listen", "--once", "--pulse-interval", "0.2"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "DUPLICATE:")) << run.err;
    EXPECT_TRUE(contains(run.out, "PULSE_TRIGGER")) << run.out;

    const auto record = nlohmann::json::parse(read_text(listener / "info.json"));
    EXPECT_EQ(record["kiv_id"], "stale-test");
    EXPECT_EQ(record["mode"], "listen");
    // The record was already offline before the run, so the state alone would prove nothing. The
    // changed pid and session show that kiv took the record over before marking it offline again.
    EXPECT_NE(record["pid"], platform::current_process_id());
    EXPECT_NE(record["session_id"], "test");
    EXPECT_EQ(record["state"], "offline");
}

// The wrapper flag makes poll defer only when there is a target. This sandbox has no manifest, so
// poll listens itself and has to create the directory, inbox, ready file and record.
TEST(kiv_listener, root_listener_creates_its_state) {
    const kiv_test::sandbox home;
    const auto run = home.run({"poll", "fresh", "listen", "--once", "--psyche", "--pulse-interval", "0.2"},
                              {{"KIV_UNDER_WRAPPER", "1"}});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "PULSE_TRIGGER")) << run.out;
    EXPECT_FALSE(contains(run.err, "HANDOFF_DEFER:")) << run.err;

    const fs::path listener = home.listener_dir("fresh");
    EXPECT_TRUE(fs::is_directory(listener / "inbox"));
    EXPECT_TRUE(fs::is_regular_file(listener / "ready"));
    const auto record = nlohmann::json::parse(read_text(listener / "info.json"));
    EXPECT_EQ(record["kiv_id"], "fresh");
    EXPECT_EQ(record["state"], "offline");
    EXPECT_TRUE(record["pid"].is_number_integer());
    // Only the length is compared, 20 characters for a UTC time in whole seconds, because the
    // value changes with each run.
    EXPECT_EQ(record["started"].get<std::string>().size(), std::string("2026-04-19T00:00:00Z").size());
}

TEST(kiv_listener, list_shows_online_listeners_and_all_with_all) {
    const kiv_test::sandbox home;
    home.make_listener("alpha", platform::current_process_id());
    home.make_listener("beta", platform::current_process_id(), "offline");
    // A listener directory without info.json: plain list leaves it out, and --all shows it as
    // offline with no record.
    fs::create_directories(home.listener_dir("gamma"));

    const auto online = home.run({"list"});
    EXPECT_EQ(online.code, 0) << online.err;
    EXPECT_TRUE(contains(online.out, "alpha  online  pid " + std::to_string(platform::current_process_id())))
        << online.out;
    EXPECT_FALSE(contains(online.out, "beta")) << online.out;
    EXPECT_FALSE(contains(online.out, "gamma")) << online.out;
    EXPECT_FALSE(contains(online.err, "No online listeners")) << online.err;

    const auto all = home.run({"list", "--all"});
    EXPECT_EQ(all.code, 0) << all.err;
    EXPECT_TRUE(contains(all.out, "alpha  online")) << all.out;
    EXPECT_TRUE(contains(all.out, "beta  offline")) << all.out;
    EXPECT_TRUE(contains(all.out, "gamma  offline  (no record)")) << all.out;

    // A second sandbox, because alpha would keep the first from ever being without an online
    // listener. The hint goes to stderr, so stdout stays empty for a script that reads it.
    const kiv_test::sandbox offline_only;
    offline_only.make_listener("beta", platform::current_process_id(), "offline");
    const auto none = offline_only.run({"list"});
    EXPECT_EQ(none.code, 0) << none.err;
    EXPECT_EQ(none.out, "");
    EXPECT_TRUE(contains(none.err, "No online listeners. Pass --all to include offline.")) << none.err;
}

}  // namespace
