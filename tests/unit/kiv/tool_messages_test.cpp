// kiv run as a child process: sending, reading, reporting messages, whoami
// and refused listener ids.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tool_sandbox.hpp"

namespace fs = std::filesystem;
using kiv_test::contains;

namespace {

// Takes messages through send, poll and read in separate kiv processes, so whatever one step
// leaves for the next has to be on disk. Polling reports messages and keeps them pending; reading
// prints and removes them, and the inbox count after each step tells the two apart. The other
// tests cover claims that fail, refused ids, whoami and usage errors. The count takes in hidden
// entries as well, so a claim left behind by read would show, and a missing inbox throws instead
// of counting as 0.
std::size_t inbox_size(const kiv_test::sandbox& home, const std::string& id) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home.listener_dir(id) / "inbox")) ++count;
    return count;
}

TEST(kiv_messages, send_poll_read_round_trip) {
    const kiv_test::sandbox home;
    const std::vector<std::string> poll = {"poll", "mail", "listen", "--once", "--pulse-interval", "0.2"};

    // Send does not create a listener, so an id that was never polled is an error.
    const auto unknown = home.run({"send", "mail", "too early"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(contains(unknown.err, "no listener 'mail'")) << unknown.err;

    ASSERT_EQ(home.run(poll).code, 0);  // creates the listener's state
    ASSERT_EQ(home.run({"send", "mail", "first"}).code, 0);
    // The line feed inside the text checks that a message is passed on whole and not cut at its
    // first line.
    ASSERT_EQ(home.run({"send", "mail", "second\nline"}).code, 0);
    EXPECT_EQ(inbox_size(home, "mail"), 2u);

    const auto reported = home.run(poll);
    EXPECT_EQ(reported.code, 0) << reported.err;
    EXPECT_TRUE(contains(reported.out, "MESSAGE: first\nMESSAGE: second\nline\n")) << reported.out;
    EXPECT_EQ(inbox_size(home, "mail"), 2u);

    auto psyche = poll;
    psyche.push_back("--psyche");
    const auto machine = home.run(psyche);
    EXPECT_EQ(machine.code, 0) << machine.err;
    // With --psyche a message is one JSON object on one line. A line feed inside a text is escaped
    // in JSON, so cutting at the first one yields exactly the first object.
    const auto first_line = nlohmann::json::parse(machine.out.substr(0, machine.out.find('\n')));
    EXPECT_EQ(first_line["text"], "first");
    EXPECT_EQ(first_line["bytes"], 5);
    // The message field is the file's name in the inbox, which lets a program find the message
    // that was reported.
    EXPECT_TRUE(fs::exists(home.listener_dir("mail") / "inbox" / first_line["message"].get<std::string>()));

    const auto read = home.run({"read", "mail"});
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(read.out, "first\nsecond\nline\n");
    EXPECT_EQ(inbox_size(home, "mail"), 0u);

    const auto empty = home.run({"read", "mail"});
    EXPECT_EQ(empty.code, 0) << empty.err;
    EXPECT_EQ(empty.out, "");
    EXPECT_TRUE(contains(empty.err, "No messages for mail.")) << empty.err;

    // With the inbox emptied by read, the same poll has nothing to report and runs until its pulse
    // again.
    const auto idle = home.run(poll);
    EXPECT_TRUE(contains(idle.out, "PULSE_TRIGGER")) << idle.out;
}

// A consumer that wants only so many messages gets those, oldest first,
// and the rest stay pending for the next read.
TEST(kiv_messages, read_max_takes_only_that_many) {
    const kiv_test::sandbox home;
    // The offline record only provides the directory that send requires; no listener has to run.
    home.make_listener("some", 1, "offline");
    for (const char* text : {"one", "two", "three"}) ASSERT_EQ(home.run({"send", "some", text}).code, 0);

    const auto first = home.run({"read", "some", "--max", "2"});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, "one\ntwo\n");
    // Three sent less two taken leaves one, which the read without --max then returns.
    EXPECT_EQ(inbox_size(home, "some"), 1u);
    const auto rest = home.run({"read", "some"});
    EXPECT_EQ(rest.out, "three\n");
}

// A message whose claim (a longer hidden name beside it) the file system
// cannot hold is an error naming it, not "no messages", and stays pending.
TEST(kiv_messages, a_message_that_cannot_be_claimed_is_an_error_and_stays) {
    const kiv_test::sandbox home;
    const fs::path inbox = home.make_listener("long", 1, "offline") / "inbox";
    // A file name may have 255 bytes on common file systems, so 245 fits. The claim adds a leading
    // dot, a dot before the pid and the 8 characters of .reading, which makes 255 before the pid's
    // digits and too long with them.
    const std::string name(245, 'm');
    home.write(fs::relative(inbox, home.home()) / name, "kept");

    const auto read = home.run({"read", "long"});
    EXPECT_EQ(read.code, 1);
    EXPECT_TRUE(contains(read.err, name)) << read.err;
    EXPECT_FALSE(contains(read.err, "No messages")) << read.err;
    EXPECT_TRUE(fs::exists(inbox / name));
}

TEST(kiv_messages, refuses_ids_that_leave_kivery) {
    const kiv_test::sandbox home;
    // Besides separators and parent references, the empty id and the single dot are refused: both
    // would resolve to the directory that holds all listeners.
    for (const std::string id : {"../x", "a/b", "a\\b", "", ".", ".."}) {
        SCOPED_TRACE("'" + id + "'");
        for (const auto& arguments :
             {std::vector<std::string>{"poll", id, "listen", "--once"}, std::vector<std::string>{"send", id, "text"},
              std::vector<std::string>{"read", id}}) {
            const auto run = home.run(arguments);
            EXPECT_EQ(run.code, 1) << arguments[0];
            EXPECT_TRUE(contains(run.err, "invalid listener id '" + id + "'")) << run.err;
        }
    }
    // Poll creates state for an unknown id, so the absence of the whole tree shows that the check
    // comes before anything is written.
    EXPECT_FALSE(fs::exists(home.zet_home()));
}

TEST(kiv_messages, whoami_reports_the_last_used_agent) {
    const kiv_test::sandbox home;
    const fs::path ids = fs::path(".claude") / "LIVE_AGENT_IDS.json";

    const auto missing = home.run({"whoami"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(contains(missing.err, "no current agent")) << missing.err;

    // An empty last_used counts as no agent, just like the missing file above, and must not print
    // a blank line.
    home.write(ids, R"({"ids":[],"last_used":""})");
    const auto none = home.run({"whoami"});
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(contains(none.err, "no current agent")) << none.err;
    EXPECT_EQ(none.out, "");

    home.write(ids, R"({"ids":["agent-7"],"last_used":"agent-7"})");
    const auto named = home.run({"whoami"});
    EXPECT_EQ(named.code, 0) << named.err;
    EXPECT_EQ(named.out, "agent-7\n");
}

TEST(kiv_messages, usage_errors_exit_1_and_help_exits_0) {
    const kiv_test::sandbox home;
    // A pulse interval of zero is refused while parsing, so this poll ends without starting to
    // listen.
    const auto wrong = home.run({"poll", "x", "listen", "--pulse-interval", "0"});
    EXPECT_EQ(wrong.code, 1);
    EXPECT_TRUE(contains(wrong.err, "invalid --pulse-interval '0'")) << wrong.err;

    const auto help = home.run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(contains(help.out, "Didirer kiv messaging")) << help.out;

    const auto version = home.run({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(contains(version.out, "kiv ")) << version.out;
}

}  // namespace
