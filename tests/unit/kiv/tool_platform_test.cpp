// kiv run as a child process where Windows and POSIX differ: the bytes of
// its standard streams, paths past 260 characters, and the case of ids.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "handoff/path_equality.hpp"
#include "platform/long_path.hpp"
#include "platform/process.hpp"
#include "platform/self.hpp"
#include "platform/text.hpp"
#include "tool_sandbox.hpp"

namespace fs = std::filesystem;
using kiv_test::contains;
using namespace std::string_literals;

namespace {

// Checks kiv where the operating system shows through: stream bytes, long paths, unlistable
// inboxes, refused names and letter case. Runs that need exact bytes or a home of their own go
// through run_raw, the others through the sandbox. Input files are written by write_bytes, which
// works past 260 characters and adds no line-ending translation. The constant follows the path
// rules kiv itself is built with and selects which expectations apply in the last two tests.
constexpr bool windows = handoff::native_path_rules == handoff::path_rules::windows;

// kiv run with `home` as its home, its output kept byte for byte (the
// sandbox's own runs drop carriage returns).
platform::process_result run_raw(const fs::path& home, std::vector<std::string> arguments) {
    auto command = kiv_test::tool_command(home, kiv_test::tool_path(), std::move(arguments));
    // Bounds a run that hangs, for instance a poll that misses its pulse, so that it cannot stall
    // the whole suite.
    command.time_limit = std::chrono::minutes(2);
    return platform::run_captured(command);
}

void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(platform::extended_length_path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a failed write is visible in the stream state tested next.
    // The assertion leaves only this helper; the calling test goes on, though it is marked as
    // failed.
    out.close();
    ASSERT_TRUE(out) << platform::lossy_path_text(path);
}

TEST(kiv_platform, messages_pass_through_the_streams_byte_for_byte) {
    const kiv_test::sandbox home;
    const fs::path inbox = home.make_listener("bytes", 0, "offline") / "inbox";
    // No command line can carry a NUL: this message is left in the inbox
    // directly, under a name that sorts before kiv's own.
    write_bytes(inbox / "0-nul.msg", "nul\0byte"s);
    // Text-mode streams on Windows would alter these: line feeds gain a carriage return on output,
    // CR LF shrinks to a line feed on input, and 0x1a ends the input. The escape stops before the
    // z, which is no hex digit. The last message is empty.
    const std::vector<std::string> sent = {"crlf\r\nx", "lone\nline", "ctrl\x1az", ""};
    for (const auto& text : sent) ASSERT_EQ(run_raw(home.home(), {"send", "bytes", text}).exit_code, 0);

    const auto polled = run_raw(home.home(), {"poll", "bytes", "listen", "--once", "--pulse-interval", "0.2"});
    EXPECT_EQ(polled.exit_code, 0) << polled.standard_error;
    EXPECT_TRUE(contains(polled.standard_output, "MESSAGE: crlf\r\nx\nMESSAGE: lone\nline\nMESSAGE: ctrl\x1az\n"))
        << polled.standard_output;

    // read ends each message with a line feed unless it has one.
    const auto read = run_raw(home.home(), {"read", "bytes"});
    EXPECT_EQ(read.exit_code, 0) << read.standard_error;
    // The s suffix keeps the bytes after the NUL, where a plain literal would end. The final line
    // feed is all that the empty message leaves.
    EXPECT_EQ(read.standard_output, "nul\0byte\n"s + "crlf\r\nx\n" + "lone\nline\n" + "ctrl\x1az\n" + "\n");
}

TEST(kiv_platform, paths_past_260_characters_work) {
    // Declared outside the block so that the path is still known once the sandbox is destroyed and
    // its removal can be checked.
    fs::path sandbox_path;
    {
        const kiv_test::sandbox sandbox;
        sandbox_path = sandbox.home();
        fs::path home = sandbox.home();
        // Four directories, a to d, of 50 characters each add 204 with their separators. The
        // .zet/kivery part, the 120-character id and the inbox bring it to 343 beyond the
        // sandbox's own path, well past 260 wherever the sandbox lies.
        for (char c = 'a'; c < 'e'; ++c) home /= std::string(50, c);
        fs::create_directories(platform::extended_length_path(home / ".claude" / "plugins"));
        // Long, yet within the 255 a single name may have, so that the whole path is over the
        // limit and not the id.
        const std::string id(120, 'i');
        const std::vector<std::string> poll = {"poll", id, "listen", "--once", "--pulse-interval", "0.2"};
        ASSERT_GT(platform::lossy_path_text(home / ".zet" / "kivery" / id / "inbox").size(), 300u);

        const auto created = run_raw(home, poll);
        // Fatal, because without the directory this poll creates, the later steps would fail for
        // reasons of their own.
        ASSERT_EQ(created.exit_code, 0) << created.standard_error;
        EXPECT_TRUE(contains(created.standard_output, "PULSE_TRIGGER")) << created.standard_output;

        const auto sent = run_raw(home, {"send", id, "far away"});
        ASSERT_EQ(sent.exit_code, 0) << sent.standard_error;
        const auto reported = run_raw(home, poll);
        EXPECT_TRUE(contains(reported.standard_output, "MESSAGE: far away\n")) << reported.standard_output;
        const auto listed = run_raw(home, {"list", "--all"});
        EXPECT_TRUE(contains(listed.standard_output, id)) << listed.standard_output << listed.standard_error;

        const auto read = run_raw(home, {"read", id});
        EXPECT_EQ(read.exit_code, 0) << read.standard_error;
        EXPECT_EQ(read.standard_output, "far away\n");
        const auto again = run_raw(home, {"read", id});
        EXPECT_TRUE(contains(again.standard_error, "No messages")) << again.standard_error;

        // A name longer than any file system holds is refused, not half made.
        const auto too_long = run_raw(home, {"poll", std::string(256, 'x'), "listen", "--once"});
        EXPECT_EQ(too_long.exit_code, 1);
        EXPECT_TRUE(contains(too_long.standard_error, "invalid listener id")) << too_long.standard_error;
        EXPECT_FALSE(contains(too_long.standard_output, "PULSE_TRIGGER"));
    }
    // The sandbox's removal reaches past 260 characters as well.
    EXPECT_FALSE(fs::exists(platform::extended_length_path(sandbox_path)));
}

TEST(kiv_platform, an_inbox_that_cannot_be_listed_is_no_empty_inbox) {
    const kiv_test::sandbox home;
    const fs::path inbox = home.make_listener("blocked", 0, "offline") / "inbox";
    // Removes the empty directory so that a regular file can take its name: the inbox then exists
    // but cannot be listed.
    fs::remove(inbox);
    write_bytes(inbox, "a file where the inbox should be");

    const auto read = home.run({"read", "blocked"});
    EXPECT_EQ(read.code, 1);
    EXPECT_TRUE(contains(read.err, "cannot read the inbox")) << read.err;
    // An inbox that cannot be read must not look like an empty one, or messages would seem to be
    // absent when they are merely out of reach.
    EXPECT_FALSE(contains(read.err, "No messages")) << read.err;
    const auto poll = home.run({"poll", "blocked", "listen", "--once", "--pulse-interval", "0.2"});
    EXPECT_EQ(poll.code, 1);
    EXPECT_TRUE(contains(poll.err, "inbox")) << poll.err;
    EXPECT_FALSE(contains(poll.out, "PULSE_TRIGGER")) << poll.out;
}

TEST(kiv_platform, ids_the_platform_cannot_hold_are_refused_cleanly) {
    const kiv_test::sandbox home;
    struct row {
        std::string id;
        // Control characters are refused on both platforms. The other ids are ordinary names on
        // POSIX, while Windows reserves the characters, and also COM followed by a superscript one
        // as a device name.
        bool refused_on_posix;
    };
    const row rows[] = {{"a\tb", true}, {"a\nb", true}, {"a<b", false},
                        {"a|b", false}, {"a?b", false}, {"COM\u00b9", false}};
    for (const auto& r : rows) {
        if (!windows && !r.refused_on_posix) continue;
        const auto run = home.run({"poll", r.id, "listen", "--once", "--pulse-interval", "0.2"});
        EXPECT_EQ(run.code, 1) << r.id;
        EXPECT_TRUE(contains(run.err, "invalid listener id")) << run.err;
        EXPECT_FALSE(contains(run.out, "PULSE_TRIGGER")) << run.out;
    }
}

TEST(kiv_platform, ids_differing_in_case_follow_the_file_system) {
    const kiv_test::sandbox home;
    home.make_listener("alice", platform::current_process_id());

    const auto poll = home.run({"poll", "ALICE", "listen", "--once", "--pulse-interval", "0.2"});
    // Has to follow the poll: where case matters, it is the poll that creates the directory for
    // ALICE, and send refuses an id without one.
    const auto send = home.run({"send", "ALICE", "hello"});
    const auto read = home.run({"read", "alice"});
    if (windows) {
        // One directory: alice's listener answers for ALICE too.
        EXPECT_EQ(poll.code, 1);
        EXPECT_TRUE(contains(poll.err, "DUPLICATE: ALICE")) << poll.err;
        EXPECT_EQ(send.code, 0) << send.err;
        // Sent to ALICE but read as alice, which shows that both spellings share one inbox.
        EXPECT_EQ(read.out, "hello\n");
    } else {
        // Two listeners: ALICE gets a directory of its own.
        EXPECT_EQ(poll.code, 0) << poll.err;
        EXPECT_TRUE(contains(poll.out, "PULSE_TRIGGER")) << poll.out;
        EXPECT_EQ(send.code, 0) << send.err;
        // Nothing may reach alice here; the next check finds the message under the spelling it was
        // sent to.
        EXPECT_EQ(read.out, "");
        EXPECT_EQ(home.run({"read", "ALICE"}).out, "hello\n");
    }
}

}  // namespace
