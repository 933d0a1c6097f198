/*
 * Checks the text kiv takes in and gives out: listener ids, seconds, whole command lines and UTC
 * times. Most tests walk a table of inputs with their expected results, and none depends on
 * another having run. Command lines go through one helper that fixes the POSIX path rules, so the
 * ids in them are judged alike on every platform; the id test names both rule sets itself. An
 * accepted command line yields `command`, a refused one leaves it empty and explains itself in
 * `error`.
 */
#include "command_line.hpp"
#include "listener_id.hpp"
#include "utc_time.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using handoff::path_rules;
using namespace std::chrono_literals;

TEST(listener_id_problem, refuses_names_that_leave_kivery) {
    struct row {
        const char* id;
        bool posix_ok;
        bool windows_ok;
    };
    // A backslash is refused under POSIX rules too, though it is an ordinary character there. On
    // Windows "c:x" names a drive, so joining it to a directory can leave that directory. The last
    // rows mark the edge of the device rule: the part before the first dot decides, so
    // "prn.tar.gz" is refused and "my.con" is not.
    const row rows[] = {
        {"dup-bypass-test", true, true},
        {"a..b", true, true},
        {".hidden", true, true},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"../x", false, false},
        {"a/b", false, false},
        {"a\\b", false, false},
        {"c:x", true, false},
        // Win32 drops trailing dots and blanks: these would share x's directory.
        {"x.", true, false},
        {"x ", true, false},
        {"x. .", true, false},
        {" x", true, true},
        // Device names, in any case, with or without an extension.
        {"CON", true, false},
        {"nul", true, false},
        {"Aux.txt", true, false},
        {"prn.tar.gz", true, false},
        {"CON .txt", true, false},
        {"COM1", true, false},
        {"lpt9.log", true, false},
        {"COM0", true, true},
        {"LPT10", true, true},
        {"CONSOLE", true, true},
        {"nul-agent", true, true},
        {"my.con", true, true},
    };
    for (const auto& r : rows) {
        // The function returns a problem or nothing, so `!` means the id is accepted.
        EXPECT_EQ(!kiv::listener_id_problem(r.id, path_rules::posix), r.posix_ok) << "'" << r.id << "'";
        EXPECT_EQ(!kiv::listener_id_problem(r.id, path_rules::windows), r.windows_ok) << "'" << r.id << "'";
    }
    // The explicit length keeps the NUL inside the id; as a `const char*` row it would end there
    // and test plain "a".
    EXPECT_TRUE(kiv::listener_id_problem(std::string("a\0b", 3), path_rules::posix));
}

TEST(parse_seconds, accepts_positive_decimals_up_to_a_day) {
    // A tenth of a millisecond is refused rather than cut to zero. "1e3", "inf", " 2" and "2s" are
    // forms that strtod would take, wholly or in part.
    const std::pair<const char*, std::optional<std::chrono::milliseconds>> rows[] = {
        {"2", 2000ms}, {"10", 10000ms}, {"0.5", 500ms},  {"0.001", 1ms}, {"86400", 86400000ms}, {"0", {}},
        {"-1", {}},    {"0.0001", {}},  {"86400.5", {}}, {"", {}},       {"abc", {}},           {"1e3", {}},
        {"inf", {}},   {"nan", {}},     {"2s", {}},      {" 2", {}},
    };
    // An empty optional equals only another empty one, so a `{}` row demands a refusal and not a
    // zero duration.
    for (const auto& [text, expected] : rows) EXPECT_EQ(kiv::parse_seconds(text), expected) << "'" << text << "'";
}

kiv::parse_outcome parse(std::vector<std::string> arguments) {
    return kiv::parse_command_line(arguments, path_rules::posix);
}

TEST(parse_command_line, reads_poll_options_in_any_order) {
    const auto outcome =
        parse({"poll", "under-wrap-defer-test", "listen", "--once", "--psyche", "--pulse-interval", "5"});
    ASSERT_TRUE(outcome.command) << outcome.error;
    EXPECT_EQ(outcome.command->command, kiv::command_name::poll);
    EXPECT_EQ(outcome.command->id, "under-wrap-defer-test");
    EXPECT_TRUE(outcome.command->once);
    EXPECT_TRUE(outcome.command->psyche);
    EXPECT_EQ(outcome.command->pulse_interval, 5s);

    // Options may stand before and between the positional words, which keep their own order: "x"
    // is the id, "listen" the mode.
    const auto reordered = parse({"poll", "--pulse-interval=0.25", "x", "--once", "listen"});
    ASSERT_TRUE(reordered.command) << reordered.error;
    EXPECT_EQ(reordered.command->id, "x");
    EXPECT_EQ(reordered.command->pulse_interval, 250ms);
    EXPECT_FALSE(reordered.command->psyche);

    const auto defaults = parse({"poll", "x", "listen"});
    ASSERT_TRUE(defaults.command);
    EXPECT_FALSE(defaults.command->once);
    EXPECT_EQ(defaults.command->pulse_interval, kiv::default_pulse_interval);
}

// Text after the id is a message even when it looks like an option; otherwise "--help" could never
// be sent.
TEST(parse_command_line, takes_send_text_literally) {
    const auto outcome = parse({"send", "x", "--help"});
    ASSERT_TRUE(outcome.command) << outcome.error;
    EXPECT_EQ(outcome.command->command, kiv::command_name::send);
    EXPECT_EQ(outcome.command->text, "--help");
}

// Help wins over an incomplete command: "poll x --help" lacks its mode and would be refused
// without it.
TEST(parse_command_line, recognises_help_anywhere_else) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"help"}, {"poll", "x", "--help"}, {"list", "-h"}}) {
        const auto outcome = parse(arguments);
        ASSERT_TRUE(outcome.command) << arguments[0];
        EXPECT_EQ(outcome.command->command, kiv::command_name::help) << arguments[0];
    }
}

TEST(parse_command_line, names_what_it_refuses) {
    // In the id rows the rest of the command is complete, so only the id can be at fault. An empty
    // id counts as given: it is reported as invalid, not as missing.
    const std::pair<std::vector<std::string>, const char*> rows[] = {
        {{}, "missing command"},
        {{"frob"}, "unknown command 'frob'"},
        {{"list", "--everything"}, "'--everything'"},
        {{"whoami", "me"}, "whoami: takes no arguments"},
        {{"send", "x"}, "send ID TEXT"},
        {{"read"}, "read ID"},
        {{"poll", "x"}, "poll ID listen"},
        {{"poll", "x", "talk"}, "unknown mode 'talk'"},
        {{"poll", "x", "listen", "--loud"}, "unknown option '--loud'"},
        {{"poll", "x", "listen", "--pulse-interval"}, "needs a number"},
        {{"poll", "x", "listen", "--pulse-interval", "soon"}, "invalid --pulse-interval 'soon'"},
        {{"poll", "../x", "listen"}, "invalid listener id '../x'"},
        {{"send", "a/b", "hi"}, "invalid listener id 'a/b'"},
        {{"read", ""}, "invalid listener id ''"},
    };
    for (const auto& [arguments, fragment] : rows) {
        const auto outcome = parse(arguments);
        EXPECT_FALSE(outcome.command) << fragment;
        EXPECT_NE(outcome.error.find(fragment), std::string::npos) << outcome.error;
    }
}

TEST(utc_time_text, writes_iso_8601_utc) {
    using namespace std::chrono;
    EXPECT_EQ(kiv::utc_time_text(sys_days{2026y / April / 19}), "2026-04-19T00:00:00Z");
    // Fractions are cut, not rounded: rounding 999 ms up would print the first second of 2000.
    EXPECT_EQ(kiv::utc_time_text(sys_days{1999y / December / 31} + 23h + 59min + 59s + 999ms), "1999-12-31T23:59:59Z");
}

}  // namespace
