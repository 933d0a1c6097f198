// kiv run as a child process: when it hands over to an installed copy, and
// how it defers, bubbles or relays instead.

#include <gtest/gtest.h>

#include <fstream>

#include "handoff/path_equality.hpp"
#include "platform/self.hpp"
#include "platform/text.hpp"
#include "tool_sandbox.hpp"

namespace fs = std::filesystem;
using kiv_test::contains;

namespace {

// Starts kiv in a sandbox home whose plugin manifest may name an installed copy, then reads the
// exit code and both streams to see which process did the work. Without ZET_TRAMPOLINE_GUARD a
// usable target gets the whole command through the trampoline; with it the first process stays in
// charge, and poll has to choose between deferring, bubbling and relaying. A copy of the real tool
// is installed where kiv's own output matters, a fake target where arguments, flags, run count and
// status must show. The hint is what list prints when it ran and found nobody online.
const std::string hint = "No online listeners. Pass --all to include offline.";

TEST(kiv_handoff, passes_through_without_a_usable_target) {
    const kiv_test::sandbox home;
    const fs::path tool_dir = kiv_test::tool_path().parent_path();
    const fs::path empty_dir = home.home() / "empty_install_dir";
    fs::create_directories(empty_dir);

    struct row {
        const char* name;
        // With nullopt the row runs without a manifest, unless its name is one of the two matched
        // in the loop.
        std::optional<std::string> manifest;
    };
    const row rows[] = {
        {"no manifest", std::nullopt},
        {"not JSON", "NOT JSON"},
        {"no zet@hadrel", R"({"version":2,"plugins":{"other@mp":[{"installPath":"/x"}]}})"},
        {"no executable in the install path", std::nullopt},
        {"install path is our own directory", std::nullopt},
        {"relative install path", R"({"plugins":{"zet@hadrel":[{"installPath":"."}]}})"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The rows share one sandbox, so the previous row's manifest has to go first, or a nullopt
        // row would inherit it.
        fs::remove(home.home() / ".claude" / "plugins" / "installed_plugins.json");
        if (r.manifest) home.write_manifest(*r.manifest);
        // These two paths are known only at run time, so the row's name selects them. Rename a row
        // here and in the table together: a mismatch leaves it without a manifest, and it would
        // still pass.
        if (std::string_view(r.name) == "no executable in the install path") home.point_manifest_at(empty_dir);
        if (std::string_view(r.name) == "install path is our own directory") home.point_manifest_at(tool_dir);

        const auto run = home.run({"list"});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_FALSE(contains(run.err, "HANDOFF")) << run.err;
        EXPECT_FALSE(contains(run.err, "trampoline")) << run.err;
        // The hint shows that list did its work in this process instead of merely staying silent
        // about a handoff.
        EXPECT_TRUE(contains(run.err, hint)) << run.err;
    }
}

TEST(kiv_handoff, trampoline_forwards_to_the_installed_copy) {
    const kiv_test::sandbox home;
    const kiv_test::install_dir install(kiv_test::tool_path());
    home.point_manifest_at(install.dir.path());

    const auto run = home.run({"whoami"});
    EXPECT_TRUE(contains(run.err, "HANDOFF: trampoline -> " + platform::lossy_path_text(install.executable)))
        << run.err;
    // The wording of a failure depends on the platform, exec on POSIX and spawn on Windows, so
    // both are ruled out.
    EXPECT_FALSE(contains(run.err, "trampoline exec failed")) << run.err;
    EXPECT_FALSE(contains(run.err, "trampoline spawn failed")) << run.err;
    // The sandbox names no current agent: the forwarded whoami says so.
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "no current agent")) << run.err;
}

// The fake target prints what it received. The empty argument and the two with spaces would be
// lost or split if the command line were rebuilt carelessly, and status 7 can only have come from
// the target.
TEST(kiv_handoff, trampoline_hands_over_arguments_flags_and_status) {
    const kiv_test::sandbox home;
    const kiv_test::install_dir install(kiv_test::fake_target_path());
    home.point_manifest_at(install.dir.path());

    const auto run =
        home.run({"send", "some id", "", "two words"},
                 {{"FAKE_TARGET_STATE", platform::lossy_path_text(home.home() / "runs")}, {"FAKE_TARGET_EXITS", "7"}});
    EXPECT_EQ(run.code, 7) << run.err;
    EXPECT_TRUE(contains(run.err, "HANDOFF: trampoline -> ")) << run.err;
    EXPECT_TRUE(contains(run.out, "fake-target run=0\narg=[send]\narg=[some id]\narg=[]\narg=[two words]\n"))
        << run.out;
    // The target must inherit both flags: the guard keeps a real copy from trampolining again, and
    // the child flag makes its poll bubble instead of relaying.
    EXPECT_TRUE(contains(run.out, "KIV_HANDOFF_CHILD=1\nZET_TRAMPOLINE_GUARD=1")) << run.out;
    // Runs are numbered from 0, so run=1 would mean the command was forwarded twice.
    EXPECT_FALSE(contains(run.out, "fake-target run=1")) << run.out;
}

// The manifest names a usable copy, as in the forwarding test, so only the guard can account for
// help being printed without a trampoline line.
TEST(kiv_handoff, guard_stops_the_trampoline) {
    const kiv_test::sandbox home;
    const kiv_test::install_dir install(kiv_test::tool_path());
    home.point_manifest_at(install.dir.path());

    const auto run = home.run({"--help"}, {{"ZET_TRAMPOLINE_GUARD", "1"}});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Didirer kiv messaging")) << run.out;
    EXPECT_FALSE(contains(run.err, "trampoline")) << run.err;
}

TEST(kiv_handoff, failed_trampoline_runs_here_without_the_target) {
    const kiv_test::sandbox home;
    // The file carries the tool's own name, so the lookup accepts it as a target and the failure
    // comes only when it is started.
    const platform::temp_dir install = platform::temp_dir::create();
    // Neither an executable file on POSIX nor a program image on Windows.
    { std::ofstream(install.path() / kiv_test::tool_path().filename()) << "not a program"; }
    home.point_manifest_at(install.path());
    const std::string failure = handoff::native_path_rules == handoff::path_rules::windows ? "trampoline spawn failed: "
                                                                                           : "trampoline exec failed: ";

    const auto list = home.run({"list"});
    EXPECT_TRUE(contains(list.err, "HANDOFF: trampoline -> ")) << list.err;
    EXPECT_TRUE(contains(list.err, failure)) << list.err;
    // After the failed start the command goes on in this process: list still succeeds and prints
    // its hint.
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_TRUE(contains(list.err, hint)) << list.err;

    // The broken target is not tried again for the relay.
    const auto poll = home.run({"poll", "broken-target", "listen", "--once", "--pulse-interval", "0.2"});
    EXPECT_EQ(poll.code, 0) << poll.err;
    EXPECT_TRUE(contains(poll.out, "PULSE_TRIGGER")) << poll.out;
    // A relay writes the id right after the colon, while the trampoline line has a space there, so
    // this check is not tripped by the trampoline attempt of the same run.
    EXPECT_FALSE(contains(poll.err, "HANDOFF:broken-target target=")) << poll.err;
}

// Exit codes tell the caller what happened: 2 for a poll that defers to its wrapper, 42 for one
// that bubbles up to the process that started it. With both flags set the wrapper wins, so the
// third row expects 2.
TEST(kiv_handoff, poll_with_a_target_defers_unless_chain_root) {
    struct row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> flags;
        int code;
        const char* tag;
    };
    const row rows[] = {
        {"under a wrapper", {{"KIV_UNDER_WRAPPER", "1"}}, 2, "HANDOFF_DEFER:"},
        {"handoff child", {{"KIV_HANDOFF_CHILD", "1"}}, 42, "HANDOFF_BUBBLE:"},
        {"both", {{"KIV_UNDER_WRAPPER", "1"}, {"KIV_HANDOFF_CHILD", "1"}}, 2, "HANDOFF_DEFER:"},
    };
    // One installed copy serves all rows, but the sandbox is made anew in the loop so that no row
    // sees another's records or messages.
    const kiv_test::install_dir install(kiv_test::tool_path());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const kiv_test::sandbox home;
        home.point_manifest_at(install.dir.path());
        const std::string id = "defer-test";
        // A live record must not hold the decision up: it comes first.
        const fs::path listener = home.make_listener(id, platform::current_process_id());
        home.write(fs::relative(listener, home.home()) / "inbox" / "waiting.msg", "keep me");

        auto flags = r.flags;
        // Without the guard the trampoline would forward the whole command before poll came to its
        // own decision.
        flags.emplace_back("ZET_TRAMPOLINE_GUARD", "1");
        const auto run = home.run({"poll", id, "listen", "--once", "--psyche", "--pulse-interval", "10"}, flags);
        EXPECT_EQ(run.code, r.code) << run.err;
        EXPECT_TRUE(contains(run.err, r.tag + id)) << run.err;
        EXPECT_FALSE(contains(run.err, "HANDOFF:" + id + " target=")) << run.err;
        // Had poll looked at the record first, the live pid would have given DUPLICATE; had it
        // begun to listen, the waiting message would have been printed.
        EXPECT_FALSE(contains(run.err, "DUPLICATE:")) << run.err;
        EXPECT_FALSE(contains(run.out, "keep me")) << run.out;
        EXPECT_TRUE(fs::exists(listener / "inbox" / "waiting.msg"));
    }
}

// With the guard set but neither the wrapper nor the child flag, this process is the chain root:
// it does not trampoline, yet poll still finds the target and relays to it.
TEST(kiv_handoff, chain_root_relays_to_the_target_on_its_own_stdio) {
    const kiv_test::sandbox home;
    const kiv_test::install_dir install(kiv_test::tool_path());
    home.point_manifest_at(install.dir.path());

    const auto run = home.run({"poll", "relay-test", "listen", "--once", "--pulse-interval", "0.2"},
                              {{"ZET_TRAMPOLINE_GUARD", "1"}});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "HANDOFF:relay-test target=" + platform::lossy_path_text(install.executable)))
        << run.err;
    // Printed by the target, which found itself in the manifest and listened.
    EXPECT_TRUE(contains(run.out, "PULSE_TRIGGER")) << run.out;
}

// The fake target takes its exit codes in turn: runs 0 and 1 end with 42, which makes the root
// start it again, and run 2 ends with 5, which the root returns as its own status. A run=3 would
// mean that a status other than 42 had also caused a restart.
TEST(kiv_handoff, chain_root_restarts_a_bubbling_target_and_passes_its_status_on) {
    const kiv_test::sandbox home;
    const kiv_test::install_dir install(kiv_test::fake_target_path());
    home.point_manifest_at(install.dir.path());

    const auto run = home.run({"poll", "bubble-test", "listen", "--once", "--pulse-interval", "0.1"},
                              {{"ZET_TRAMPOLINE_GUARD", "1"},
                               {"FAKE_TARGET_STATE", platform::lossy_path_text(home.home() / "runs")},
                               {"FAKE_TARGET_EXITS", "42,42,5"}});
    EXPECT_EQ(run.code, 5) << run.err;
    EXPECT_TRUE(contains(run.out, "fake-target run=2\narg=[poll]\narg=[bubble-test]\narg=[listen]\narg=[--once]"))
        << run.out;
    EXPECT_FALSE(contains(run.out, "fake-target run=3")) << run.out;
    EXPECT_TRUE(contains(run.out, "KIV_HANDOFF_CHILD=1\nZET_TRAMPOLINE_GUARD=1")) << run.out;
    EXPECT_TRUE(contains(run.err, "HANDOFF:bubble-test target=")) << run.err;
}

}  // namespace
