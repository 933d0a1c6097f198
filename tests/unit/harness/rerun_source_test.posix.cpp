// Reading a report back where POSIX file-system rules decide what fails.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "rerun_file_test.hpp"
#include "ci/rerun_source.hpp"

namespace fs = std::filesystem;

namespace {

// The reason is the system's, never a guess: only what is no regular file
// at all is called that.
TEST_F(rerun_file, names_the_reason_it_cannot_be_read) {
    write("{ }\n");
    const fs::path directory = dir.path() / "directory";
    fs::create_directory(directory);
    const fs::path loop = dir.path() / "loop";
    fs::create_symlink(loop, loop);
    const std::pair<fs::path, std::string> rows[] = {
        {dir.path() / "missing.json", "not found: No such file or directory (errno 2)"},
        {report / "below", "not a directory: Not a directory (errno 20)"},
        {loop, "other error: Too many levels of symbolic links (errno 40)"},
        {directory, "no regular file there to read"},
    };
    for (const auto& [path, reason] : rows) {
        auto read = harness::read_failed_cases(path);
        ASSERT_TRUE(std::holds_alternative<harness::report_read_failure>(read)) << path;
        EXPECT_EQ(std::get<harness::report_read_failure>(read).message,
                  "cannot read the failed tests of " + path.string() + ": " + reason);
    }
    // A superuser reads whatever the permissions say.
    ASSERT_EQ(::chmod(report.c_str(), 0), 0);
    if (::access(report.c_str(), R_OK) == 0) GTEST_SKIP() << "running with the right to read any file";
    EXPECT_EQ(refusal(),
              "cannot read the failed tests of " + report.string() + ": permission denied: Permission denied (errno 13)");
}

// Far past the limit, a sparse file costs neither disk nor memory: the
// size is refused before any byte is read or held.
TEST_F(rerun_file, far_past_its_limit_is_refused_before_it_is_read) {
    write("{");
    fs::resize_file(report, std::uintmax_t{64} << 30);
    EXPECT_EQ(refusal(), "cannot read the failed tests of " + report.string() +
                             ": larger than 64 MiB (67108864 bytes), the most a rerun file may hold");
}

}  // namespace
