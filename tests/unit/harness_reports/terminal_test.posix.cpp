// POSIX only: the color sequences come from the terminfo entry that TERM
// names. (The file name keeps the platform suffix the build selects by.)
#include "platform/terminal.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <sstream>
#include <string>

namespace {

// Sets TERM for one test and restores it, so later tests see the original.
class term_variable {
public:
    explicit term_variable(const char* value) {
        if (const char* old = ::getenv("TERM")) saved_ = old;
        ::setenv("TERM", value, 1);
    }
    ~term_variable() {
        if (saved_)
            ::setenv("TERM", saved_->c_str(), 1);
        else
            ::unsetenv("TERM");
    }
    term_variable(const term_variable&) = delete;
    term_variable& operator=(const term_variable&) = delete;

private:
    std::optional<std::string> saved_;
};

TEST(stdout_color_painter, draws_with_the_sequences_of_a_color_terminal) {
    const term_variable term("xterm-256color");
    const auto painter = platform::stdout_color_painter();
    ASSERT_NE(painter, nullptr);
    std::ostringstream out;
    painter->color_on(out, 1);
    out << "FAILED";
    painter->color_off(out);
    painter->color_on(out, 6);
    EXPECT_EQ(out.str(), "\x1b[31mFAILED\x1b(B\x1b[m\x1b[36m");
}

TEST(stdout_color_painter, is_absent_for_terminals_without_color) {
    for (const char* name : {"dumb", "no-such-terminal-anywhere", ""}) {
        const term_variable term(name);
        EXPECT_EQ(platform::stdout_color_painter(), nullptr) << name;
    }
}

}  // namespace
