/*
 * Points the log file reporter at a path in a temporary directory and reads the file back to check
 * its lines. Each test makes a scratch_dir first, so the directory outlives the reporter and is
 * removed after the reporter is gone. Results, listings and failed creation are covered, including
 * that old content is cleared when the reporter is made and that lines can be read while it is
 * still alive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "report_fixture.hpp"
#include "reporters/reporters.hpp"

namespace {

using harness::outcome_kind;
using report_test::descriptor;
using report_test::outcome;

// A private directory for one test, removed with everything in it.
class scratch_dir {
public:
    // The name joins this object's address and the running test's name, so tests running at the
    // same time in different processes get different directories. An address can recur in a later
    // run, so a leftover directory of the same name is cleared first. The constructor needs a
    // running test, as current_test_info() is null outside one.
    scratch_dir() {
        path_ = std::filesystem::temp_directory_path() /
                ("harness_reports_log_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the whole test program.
    ~scratch_dir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the same directory a second time, perhaps while the other object still
    // uses it.
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Binary mode turns off newline translation, so the comparison sees the bytes as stored. An empty
// file gives an empty string.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(log_file_reporter, writes_one_line_per_result) {
    const scratch_dir dir;
    const auto log = dir.path() / "run.log";
    // The temporary stream closes at the end of this statement, so the old line is in the file
    // before the reporter opens it.
    std::ofstream(log) << "left over from an earlier run\n";
    const auto a = descriptor("alpha"), b = descriptor("beta"), c = descriptor("gamma"),
               d = descriptor("delta", "why not"), e = descriptor("eps"), f = descriptor("zeta");
    {
        const auto reporter = harness::make_log_file_reporter(log);
        EXPECT_EQ(contents(log), "");  // emptied before the first result
        // The time on the zeta line is there because that outcome alone was given one: 1.5 is
        // written with three decimals as <1.500s>. The ignored cases differ by whether they have a
        // reason.
        report_test::replay(*reporter, std::vector{
                                           outcome(a, outcome_kind::passed),
                                           outcome(b, outcome_kind::failed, "output is not logged"),
                                           outcome(c, outcome_kind::failed_with_message),
                                           outcome(d, outcome_kind::ignored),
                                           outcome(e, outcome_kind::ignored),
                                           outcome(f, outcome_kind::failed_for_time, "", 1.5),
                                       });
        // Each line is in the file as soon as its result is reported.
        EXPECT_EQ(contents(log),
                  "ok alpha\nfailed beta\nfailed: panicked after reporting success gamma\nignored: why not delta\n"
                  "ignored eps\nfailed (time limit exceeded) zeta <1.500s>\n");
    }
}

TEST(log_file_reporter, adds_execution_times_when_measured) {
    const scratch_dir dir;
    const auto log = dir.path() / "times.log";
    const auto a = descriptor("alpha");
    {
        const auto reporter = harness::make_log_file_reporter(log);
        // A measured time of zero still prints as <0.000s>; leaving the time off is reserved for
        // outcomes that have none.
        reporter->case_result(outcome(a, outcome_kind::passed, "", 0.0));
        reporter->case_result(outcome(a, outcome_kind::failed, "", 12.25));
    }
    EXPECT_EQ(contents(log), "ok alpha <0.000s>\nfailed alpha <12.250s>\n");
}

TEST(log_file_reporter, lists_test_lines) {
    const scratch_dir dir;
    const auto log = dir.path() / "list.log";
    const auto a = descriptor("alpha"), b = descriptor("beta", "why");
    {
        const auto reporter = harness::make_log_file_reporter(log);
        // Listed lines carry the name alone: beta's ignore reason is left out, and the totals
        // given to discovery_finish add no line.
        reporter->discovery_start();
        reporter->discovered({&a, false});
        reporter->discovered({&b, true});
        reporter->discovery_finish(2, 1);
    }
    EXPECT_EQ(contents(log), "test alpha\ntest beta\n");
}

TEST(log_file_reporter, fails_with_a_system_error_when_the_file_cannot_be_created) {
    const scratch_dir dir;
    // Two ways to fail: the parent directory does not exist, which shows that the reporter does
    // not create it, and the path is itself a directory.
    for (const auto& unwritable : {dir.path() / "missing" / "run.log", dir.path()}) {
        try {
            (void)harness::make_log_file_reporter(unwritable);
            ADD_FAILURE() << "created " << unwritable;
        } catch (const std::system_error& error) {
            // The exception must carry a real error code, as zero would mean success. An exception
            // of another type is not caught here and fails the test.
            EXPECT_NE(error.code().value(), 0) << unwritable;
        }
    }
}

}  // namespace
