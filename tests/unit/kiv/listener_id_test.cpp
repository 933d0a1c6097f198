// The id rule for names that a file system cannot hold or that would
// break kiv's own output, under both platforms' rules.

#include "listener_id.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using handoff::path_rules;

TEST(listener_id_problem, refuses_what_windows_cannot_hold_and_control_characters) {
    struct row {
        std::string id;
        bool posix_ok;
        bool windows_ok;
    };
    const row rows[] = {
        // Characters Win32 allows in no name.
        {"a<b", true, false},
        {"a>b", true, false},
        {"a\"b", true, false},
        {"a|b", true, false},
        {"a?b", true, false},
        {"a*b", true, false},
        // Control characters split list's lines: refused everywhere.
        {"a\tb", false, false},
        {"a\nb", false, false},
        {"a\rb", false, false},
        {"\x01", false, false},
        {"a\x1f", false, false},
        {"a\x7f", false, false},
        {"a\u0080b", false, false},  // the C1 controls' first,
        {"a\u0085b", false, false},  // NEL,
        {"a\u009fb", false, false},  // and last
        {"a\u00a0b", true, true},    // no-break space: printable
        // Superscript port numbers are devices too, with or without an extension.
        {"COM\u00b9", true, false},
        {"com\u00b2.txt", true, false},
        {"LPT\u00b3", true, false},
        {"LPT\u00b9 .log", true, false},
        {"COM\u2074", true, true},  // superscript four is no port
        {"COM\u00b9x", true, true},
        // A file name holds 255 bytes on POSIX, 255 UTF-16 units on Windows.
        {std::string(255, 'x'), true, true},
        {std::string(256, 'x'), false, false},
        {[] {
             std::string id;
             for (int i = 0; i < 100; ++i) id += "\u00e9";  // 255 bytes, 155 units in all
             return id + std::string(55, 'x');
         }(),
         true, true},
        {[] {
             std::string id;
             for (int i = 0; i < 128; ++i) id += "\u00e9";  // 256 bytes, 128 units
             return id;
         }(),
         false, true},
        {[] {
             std::string id;
             for (int i = 0; i < 64; ++i) id += "\U0001F600";  // 256 bytes, 128 units
             return id;
         }(),
         false, true},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(!kiv::listener_id_problem(r.id, path_rules::posix), r.posix_ok) << "'" << r.id << "'";
        EXPECT_EQ(!kiv::listener_id_problem(r.id, path_rules::windows), r.windows_ok) << "'" << r.id << "'";
    }
    EXPECT_EQ(kiv::listener_id_problem("a\tb", path_rules::posix), "it contains a control character");
    EXPECT_EQ(kiv::listener_id_problem("a?b", path_rules::windows),
              "it contains '?', which Windows does not allow in a name");
}

}  // namespace
