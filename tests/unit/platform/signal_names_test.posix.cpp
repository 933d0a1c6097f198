#include "signal_names.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

std::string name_of(int signal, std::size_t room = 128) {
    char buffer[128] = {};
    platform::detail::fixed_text text{buffer, room};
    platform::detail::add_signal_name(text, signal);
    return buffer;
}

// The process runner and the crash handler both name signals so; a signal
// the C library does not know keeps its number.
TEST(signal_names, name_the_signal_and_its_description) {
    const struct {
        int signal;
        const char* name;
    } rows[] = {
        {SIGSEGV, "SIGSEGV (segmentation fault)"},
        {SIGABRT, "SIGABRT (aborted)"},
        {SIGKILL, "SIGKILL (killed)"},
        {1000, "signal 1000"},
    };
    for (const auto& row : rows) EXPECT_EQ(name_of(row.signal), row.name) << row.signal;
}

TEST(signal_names, stop_at_the_end_of_the_buffer) {
    EXPECT_EQ(name_of(SIGSEGV, 12), "SIGSEGV (se");
}

}  // namespace
