// Command lines for both shells, on every platform: each word as the shell
// (and, for cmd.exe, the C runtime after it) splits it back.

#include "platform/shell_quoting.hpp"

#include <gtest/gtest.h>

namespace {

using platform::shell;

TEST(shell_command_line, quotes_what_the_shell_would_act_on) {
    struct row {
        shell kind;
        std::vector<platform::shell_variable> variables;
        std::vector<std::string> words;
        std::string line;
    };
    const row rows[] = {
        {shell::posix, {}, {"/b/p", "a-z_0.9/:=@%+,"}, "/b/p a-z_0.9/:=@%+,"},
        {shell::posix, {{"A", "1"}, {"B", "x y"}}, {"/b/p"}, "A=1 B='x y' /b/p"},
        {shell::posix, {}, {"/b/p", "", "it's", "$HOME `x` \\ \" * ? ! ;&|<>()"},
         "/b/p '' 'it'\\''s' '$HOME `x` \\ \" * ? ! ;&|<>()'"},
        {shell::posix, {}, {"/b/p", "a\nb"}, "/b/p 'a\nb'"},
        {shell::cmd, {}, {"C:/b/p.exe", "a-z_0.9/:=@+,"}, "C:/b/p.exe a-z_0.9/:=@+,"},
        {shell::cmd, {{"A", "1"}, {"B", "x&y"}}, {"p"}, "set A=1&& set B=x^&y&& p"},
        // The program in quotes, where cmd.exe reads & ( ) ^ as they are.
        {shell::cmd, {}, {"C:\\a&b (x)^\\p.exe"}, "\"C:\\a&b (x)^\\p.exe\""},
        {shell::cmd, {}, {"p", "a&b|c<d>e^f(g)"}, "p a^&b^|c^<d^>e^^f^(g^)"},
        {shell::cmd, {}, {"p", "", "a b"}, "p ^\"^\" ^\"a b^\""},
        // The runtime's escaped quote, and the quotes around it, all escaped for cmd.exe.
        {shell::cmd, {}, {"p", "say \"&\" ok"}, "p ^\"say \\^\"^&\\^\" ok^\""},
        {shell::cmd, {}, {"p", "a\\ b\\"}, "p ^\"a\\ b\\\\^\""},
        // Each run of '%' in quotes of its own, the backslashes before it doubled.
        {shell::cmd, {}, {"p", "%PATH%", "100%"}, "p \"%\"PATH\"%\" 100\"%\""},
        {shell::cmd, {}, {"p", "%&%%", "a\\%b c\\"}, "p \"%\"^&\"%%\" ^\"a\\\\\"%\"b c\\\\^\""},
    };
    for (const auto& [kind, variables, words, line] : rows)
        EXPECT_EQ(platform::shell_command_line(kind, variables, words), line) << line;
}

}  // namespace
