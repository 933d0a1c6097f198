// kiv run through a POSIX shell, for what only a shell expresses: closed,
// full and broken standard output, FIFOs, and stop signals sent to a chain
// root. Windows has no such streams or signals to send (Ctrl-C cannot be
// delivered to a process under test there), so these run on POSIX only.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "platform/self.hpp"
#include "platform/text.hpp"
#include "tool_sandbox.hpp"

namespace fs = std::filesystem;
using kiv_test::contains;

namespace {

// Runs `script` with sh in $HOME; $0 is the kiv of this build.
// Every script may wait with `wait_until COMMAND...` (tried every 50 ms,
// 30 s at most) on `listening ID` (its record says it listens) or
// `messages_at_least N` (in the file out), besides any command, and may
// start `listener_in_background ID`: a listener that runs on, its process
// id in $listener and its output in the files out and err, once it listens.
constexpr std::string_view script_helpers = R"sh(
wait_until() { n=0; until "$@" || [ $n -ge 600 ]; do sleep 0.05; n=$((n+1)); done; }
listening() { grep -q '"listener"' ".zet/kivery/$1/info.json" 2>/dev/null; }
messages_at_least() { [ "$(grep -c MESSAGE out)" -ge "$1" ]; }
listener_in_background() {
  "$0" poll "$1" listen --pulse-interval 60 >out 2>err & listener=$!
  wait_until listening "$1"
}
cd "$HOME"
)sh";

kiv_test::tool_run shell(const kiv_test::sandbox& home, const std::string& script) {
    return home.run_program(
        "/bin/sh", {"-c", std::string(script_helpers) + script, platform::lossy_path_text(kiv_test::tool_path())});
}

// The state a listener's record holds ("online", "offline"), or "" when
// it cannot be read.
std::string record_state(const kiv_test::sandbox& home, const std::string& id) {
    std::ifstream record_file(home.listener_dir(id) / "info.json");
    const auto record = nlohmann::json::parse(record_file, nullptr, false);
    return record.is_object() ? record.value("state", "") : "";
}

std::size_t pending_count(const fs::path& inbox) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(inbox)) count += entry.path().filename().string()[0] != '.';
    return count;
}

TEST(kiv_posix, a_failed_write_to_standard_output_is_a_failure) {
    struct row {
        const char* name;
        const char* redirect;
    };
    const row redirects[] = {{"closed", ">&-"}, {"full", ">/dev/full"}};
    const char* commands[] = {"list", "read mail", "whoami", "poll other listen --once --pulse-interval 0.1"};
    for (const auto& redirect : redirects) {
        for (const char* command : commands) {
            SCOPED_TRACE(std::string(command) + " with standard output " + redirect.name);
            const kiv_test::sandbox home;
            home.make_listener("mail", platform::current_process_id());  // online, so list prints it
            home.write(fs::path(".claude") / "LIVE_AGENT_IDS.json", R"({"last_used":"agent-7"})");
            ASSERT_EQ(home.run({"send", "mail", "keep me"}).code, 0);

            const auto run =
                shell(home, std::string("\"$0\" ") + command + " " + redirect.redirect + "; echo \"status=$?\" >&2");
            EXPECT_TRUE(contains(run.err, "status=1")) << run.err;
            EXPECT_TRUE(contains(run.err, "cannot write to standard output")) << run.err;
            EXPECT_EQ(pending_count(home.listener_dir("mail") / "inbox"), 1u);
        }
    }
}

TEST(kiv_posix, a_broken_pipe_leaves_the_message_pending) {
    const kiv_test::sandbox home;
    const fs::path inbox = home.make_listener("pipe", platform::current_process_id(), "offline") / "inbox";
    // Each larger than a pipe's buffer, so the reader is still writing the
    // first one when `head` closes the pipe (and too large for an argument
    // of `send`).
    const std::string texts[] = {std::string(300'000, 'a'), std::string(300'000, 'b'), std::string(300'000, 'c')};
    for (int i = 0; i < 3; ++i) home.write(fs::relative(inbox, home.home()) / (std::to_string(i) + ".msg"), texts[i]);

    const auto broken = shell(home, "{ \"$0\" read pipe; echo \"read=$?\" >&2; } | head -c 10 >/dev/null");
    EXPECT_TRUE(contains(broken.err, "read=1")) << broken.err.substr(0, 500);
    EXPECT_EQ(pending_count(home.listener_dir("pipe") / "inbox"), 3u);

    const auto read = home.run({"read", "pipe"});
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(read.out, texts[0] + "\n" + texts[1] + "\n" + texts[2] + "\n");
}

TEST(kiv_posix, fifos_in_place_of_files_count_as_missing) {
    const kiv_test::sandbox home;
    ASSERT_EQ(::mkfifo((home.home() / ".claude" / "plugins" / "installed_plugins.json").c_str(), 0600), 0);
    const fs::path listener = home.make_listener("fifo", platform::current_process_id());
    fs::remove(listener / "info.json");
    ASSERT_EQ(::mkfifo((listener / "info.json").c_str(), 0600), 0);

    const auto list = home.run({"list", "--all"});
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_TRUE(contains(list.out, "fifo  offline  (no record)")) << list.out;
    EXPECT_FALSE(contains(list.err, "HANDOFF")) << list.err;
}

// A chain root asked to stop passes the stop on to its handoff child,
// waits for it, marks its record offline and then ends by the signal. A
// child left running would report the message sent afterwards on the
// shared standard output.
TEST(kiv_posix, a_stopped_chain_root_takes_its_handoff_child_along) {
    struct row {
        const char* signal;
        int status;
    };
    const row rows[] = {{"TERM", 128 + 15}, {"INT", 128 + 2}};
    const kiv_test::install_dir install(kiv_test::tool_path());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.signal);
        const kiv_test::sandbox home;
        home.point_manifest_at(install.dir.path());
        const std::string script =
            "ZET_TRAMPOLINE_GUARD=1 \"$0\" poll root listen --once --pulse-interval 60 2>err & root=$!\n"
            "wait_until grep -q target= err\n"
            // Time for the child to start; the outcome is the same without.
            "sleep 0.5\n"
            "kill -" +
            std::string(r.signal) +
            " $root; wait $root; echo \"root=$?\"\n"
            "\"$0\" send root after-stop; cat err >&2\n";
        const auto run = shell(home, script);
        EXPECT_TRUE(contains(run.out, "root=" + std::to_string(r.status))) << run.out << run.err;
        EXPECT_FALSE(contains(run.out, "after-stop")) << run.out;
        EXPECT_TRUE(contains(run.err, "HANDOFF:root target=")) << run.err;
        EXPECT_EQ(record_state(home, "root"), "offline");
    }
}

// A listener that runs on (no --once) reports every message of a burst,
// goes on after its watched inbox was deleted and made anew, and still
// ends at once on SIGTERM.
TEST(kiv_posix, a_listener_keeps_reporting_after_a_burst_and_a_lost_watch) {
    const kiv_test::sandbox home;
    // Only the watch can tell the listener of a message: no re-scan finds it.
    const std::string script = R"sh(export KIV_WATCHED_RESCAN_MS=3600000
listener_in_background live
senders=
for i in $(seq 1 40); do "$0" send live "burst $i" & senders="$senders $!"; done
wait $senders
wait_until messages_at_least 40
rm -rf .zet/kivery/live/inbox
"$0" send live "after the watch was lost"
wait_until grep -q "after the watch" out
kill -TERM $listener; wait $listener; echo "listener=$?" >>out
cat out
)sh";
    const auto run = shell(home, script);
    for (int i = 1; i <= 40; ++i) {
        const std::string line = "MESSAGE: burst " + std::to_string(i) + "\n";
        const auto first = run.out.find(line);
        EXPECT_NE(first, std::string::npos) << line;
        EXPECT_EQ(run.out.find(line, first + 1), std::string::npos) << line;
    }
    EXPECT_TRUE(contains(run.out, "MESSAGE: after the watch was lost\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "listener=130")) << run.out;
}

mode_t permissions(const fs::path& path) {
    struct stat facts {};
    EXPECT_EQ(::lstat(path.c_str(), &facts), 0) << path;
    return facts.st_mode & 07777;
}

// Messages are private whatever the umask; what an older, laxer kiv left
// is tightened at the next send.
TEST(kiv_posix, what_kiv_creates_is_private_to_its_user) {
    const kiv_test::sandbox home;
    const auto run = shell(home, "umask 022; \"$0\" poll priv listen --once --pulse-interval 0.1 && "
                                 "chmod 755 \"$ZET_HOME\" \"$ZET_HOME/kivery/priv\" && \"$0\" send priv secret");
    ASSERT_TRUE(contains(run.out, "PULSE_TRIGGER")) << run.err;
    const fs::path dir = home.listener_dir("priv");
    for (const fs::path& directory : {home.zet_home(), home.zet_home() / "kivery", dir, dir / "inbox"}) {
        EXPECT_EQ(permissions(directory), 0700u) << directory;
    }
    for (const auto& entry : fs::recursive_directory_iterator(home.zet_home())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(permissions(entry.path()), 0600u) << entry.path();
        }
    }
}

// The modes above seen from another account: an ordinary user's kiv writes a
// message into a home that others may enter (as most homes are), and a
// second ordinary user can neither list the inbox nor read the message.
// Needs root to act as the two users, since root itself passes every
// permission check.
TEST(kiv_posix, another_user_can_read_nothing_kiv_wrote) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as two ordinary users needs root";
    const kiv_test::sandbox home;
    const std::string as_writer = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const std::string as_other = "setpriv --reuid=65533 --regid=65533 --clear-groups ";
    const auto reachable = shell(home, "chown -R 65534:65534 \"$HOME\" && chmod 755 \"$HOME\" && " + as_writer +
                                           "sh -c 'test -w \"$HOME\" && test -x \"$0\"' \"$0\"");
    if (reachable.code != 0)
        GTEST_SKIP() << "an ordinary user cannot reach this sandbox or this kiv here: " << reachable.err;
    const auto wrote =
        shell(home, as_writer + "sh -c 'umask 022; \"$0\" poll priv listen --once --pulse-interval 0.1 && "
                                "\"$0\" send priv secret' \"$0\"");
    ASSERT_TRUE(contains(wrote.out, "PULSE_TRIGGER")) << wrote.err;
    const fs::path inbox = home.listener_dir("priv") / "inbox";
    ASSERT_EQ(pending_count(inbox), 1u);
    const auto message = fs::directory_iterator(inbox)->path();

    const auto listed = shell(home, as_other + "ls \"" + inbox.string() + "\"");
    EXPECT_NE(listed.code, 0) << listed.out;
    const auto read = shell(home, as_other + "cat \"" + message.string() + "\"");
    EXPECT_NE(read.code, 0);
    EXPECT_FALSE(contains(read.out, "secret")) << read.out;
}

// Only regular files are messages: a link to a file elsewhere, a FIFO or a
// directory in the inbox is reported and left alone; an abandoned
// temporary file is removed; claims whose names are not valid text stay
// apart when they go back.
TEST(kiv_posix, the_inbox_holds_only_files_kiv_can_vouch_for) {
    const kiv_test::sandbox home;
    const fs::path inbox = home.make_listener("odd", platform::current_process_id(), "offline") / "inbox";
    fs::create_symlink("/etc/hostname", inbox / "0-link.msg");
    ASSERT_EQ(::mkfifo((inbox / "1-fifo.msg").c_str(), 0600), 0);
    fs::create_directory(inbox / "2-dir.msg");
    home.write(fs::relative(inbox, home.home()) / ".3-x.msg.4000000000.tmp", "half writ");
    const std::string names[] = {"4-\xff.msg", "4-\xfe.msg", "4-\xfd.msg"};
    for (const auto& name : names) {
        home.write(fs::relative(inbox, home.home()) / ("." + name + ".4000000000.reading"),
                   "claim " + name.substr(2, 1));
    }

    const auto read = home.run({"read", "odd"});
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(std::count(read.out.begin(), read.out.end(), '\n'), 3) << read.out;
    for (const char* entry : {"0-link.msg", "1-fifo.msg", "2-dir.msg"}) {
        EXPECT_TRUE(contains(read.err, entry)) << read.err;
        EXPECT_TRUE(fs::exists(fs::symlink_status(inbox / entry))) << entry;
    }
    EXPECT_FALSE(fs::exists(inbox / ".3-x.msg.4000000000.tmp"));
}

// An inbox that cannot be read is an error, not "no messages".
// A closed terminal (SIGHUP) stops a listener the way Ctrl-C does: its
// record goes offline.
TEST(kiv_posix, a_hangup_marks_the_listener_offline) {
    const kiv_test::sandbox home;
    const auto run = shell(home, "listener_in_background hup\n"
                                 "kill -HUP $listener; wait $listener; echo \"listener=$?\"\n");
    EXPECT_TRUE(contains(run.out, "listener=130")) << run.out << run.err;
    EXPECT_EQ(record_state(home, "hup"), "offline");
}

// A listener whose directory is deleted under it registers again, so that a
// second listener for the id is still refused.
TEST(kiv_posix, a_deleted_listener_directory_lets_no_second_listener_in) {
    const kiv_test::sandbox home;
    // Only the watch tells the listener that its directory is gone.
    const std::string script = R"sh(export KIV_WATCHED_RESCAN_MS=3600000
listener_in_background gone
rm -rf .zet/kivery/gone
wait_until listening gone
"$0" poll gone listen --once --pulse-interval 0.1; echo "second=$?"
kill -TERM $listener; wait $listener; echo "first=$?"
)sh";
    const auto run = shell(home, script);
    EXPECT_TRUE(contains(run.err, "DUPLICATE: gone is already listening")) << run.err;
    EXPECT_TRUE(contains(run.out, "second=1")) << run.out;
    EXPECT_TRUE(contains(run.out, "first=130")) << run.out;
}

}  // namespace
