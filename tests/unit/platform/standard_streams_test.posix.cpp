// A standard stream closed at start is filled with one that the programs
// this process starts inherit as theirs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/standard_streams.hpp"

namespace {

TEST(prepare_standard_streams, fills_a_closed_stream_with_one_that_is_inherited) {
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO}) {
        // In a fork, whose streams are its own to close; it reports by its
        // exit status only.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(stream);
            platform::prepare_standard_streams();
            const int flags = ::fcntl(stream, F_GETFD);
            ::_exit(flags == -1 ? 1 : (flags & FD_CLOEXEC) != 0 ? 2 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "descriptor " << stream << ": 1 left closed, 2 close-on-exec";
    }
}

}  // namespace
