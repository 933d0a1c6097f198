#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/case.hpp"
#include "harness/short_names.hpp"
#include "harness/run.hpp"
#include "harness/print.hpp"
#include "platform/temp_dir.hpp"
#include "run_in_process.hpp"
#include "entry/runner.hpp"

namespace {

// Cases of the in-process runs below; their descriptors are built by the
// same macros as a real suite's.
std::atomic<bool> notice_seen{false};
// Cases inside wait_for_company at this moment.
std::atomic<int> running_together{0};
// Highest value running_together has reached; it only grows during a run, so the test can read it
// after the cases have ended.
std::atomic<int> most_together{0};
// Once true, cases in wait_for_company leave without waiting. It stays true until a test clears
// it.
std::atomic<bool> release_parallel{false};

HARNESS_CASE(alpha_passes) {}

HARNESS_CASE(beta_fails) {
    require_equal(1, 2);
}

// Writes by five routes, the three standard streams and the harness's two print functions, so that
// a route missing from the capture or out of order shows in the report.
HARNESS_CASE(gamma_writes) {
    std::cout << "out one\n";
    std::cerr << "err two\n";
    harness::print("print three\n");
    harness::eprint("eprint four\n");
    std::clog << "log five" << std::endl;
}

// Ends only once the harness has written the long-running notice for it,
// so the test needs no timing of its own.
// Gives up after a minute, so that a notice that never comes fails the
// test below instead of hanging it.
HARNESS_CASE(slow_until_noticed) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!notice_seen.load() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Several of these overlap only if the harness really runs cases at once.
void wait_for_company() {
    // The incremented value is kept in a local, as another case may change the counter before the
    // maximum is updated.
    const int now = ++running_together;
    int most = most_together.load();
    // Raises the maximum without losing a higher value from another thread. A failed exchange
    // reloads `most`: if 3 was stored while this thread holds 2, the loop ends and 3 stays.
    while (now > most && !most_together.compare_exchange_weak(most, now)) {}
    // The deadline only keeps a broken scheduler from hanging the test; the
    // assertion is on how many ran together.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits until three cases have met. If the harness ran them one by one, the first would wait
    // out the 60 seconds.
    while (!release_parallel.load() && most_together.load() < 3 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Lets the others go too, so that after a missed deadline the remaining cases do not wait 60
    // seconds each.
    release_parallel = true;
    --running_together;
}
HARNESS_CASE(parallel_one) {
    wait_for_company();
}
HARNESS_CASE(parallel_two) {
    wait_for_company();
}
HARNESS_CASE(parallel_three) {
    wait_for_company();
}

// Needs more stack than the 2 MiB default: only a bigger stack set through
// the variable lets it finish.
HARNESS_CASE(needs_big_stack) {
    // volatile keeps the compiler from dropping the array. Both ends are written, so the whole 3
    // MiB must lie within the thread's stack.
    volatile char buffer[3 * 1024 * 1024];
    buffer[0] = 1;
    buffer[sizeof buffer - 1] = 1;
    require(buffer[0] + buffer[sizeof buffer - 1] == 2);
}

HARNESS_SHOULD_FAIL(should_fail_fails) {
    require(false, "the expected failure");
}
HARNESS_SHOULD_FAIL(should_fail_passes) {}
// The declared text does not occur in the actual message, so this body fails, but not in the
// declared way.
HARNESS_SHOULD_FAIL(should_fail_wrong_message, "other text") {
    require(false, "the actual failure");
}

// A wrapper whose body returned a failure status instead of stopping.
harness::case_result returns_failure_status() {
    return {false, "non-zero status"};
}
// Built by hand because the body has to return a case_result itself. Fields not set here keep
// their defaults.
const harness::case_descriptor status_case = [] {
    harness::case_descriptor d;
    d.name = "returns_failure_status";
    d.body = &returns_failure_status;
    return d;
}();

using harness_test::environment_of;
using harness_test::run_cases;

// An output stream that raises a flag once a text shows up in it.
class watching_buffer : public std::stringbuf {
public:
    // Keeps a reference to the flag, so the flag must outlive the buffer.
    watching_buffer(std::string wanted, std::atomic<bool>& flag) : wanted_(std::move(wanted)), flag_(flag) {}

protected:
    // Runs on whichever thread writes to the stream, which is why the flag is atomic.
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const auto written = std::stringbuf::xsputn(text, count);
        // Searches the whole text so far, not just this piece, so a line that arrives in several
        // writes is found as well.
        if (str().find(wanted_) != std::string::npos) flag_ = true;
        return written;
    }

private:
    std::string wanted_;
    std::atomic<bool>& flag_;
};

// A passing case's output appears in the report because of --show-output. The five lines form one
// block in the order written, and the harness's own error stream stays empty.
TEST(runner, captures_both_streams_in_write_order_and_shows_them_on_request) {
    const auto result = run_cases({&gamma_writes_case}, {"--test-threads", "1", "--show-output"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(
        result.out.find("---- gamma_writes stdout ----\nout one\nerr two\nprint three\neprint four\nlog five\n\n"),
        std::string::npos)
        << result.out;
    EXPECT_EQ(result.err, "");
}

TEST(runner, failure_report_names_thread_position_and_message) {
    const auto result = run_cases({&alpha_passes_case, &beta_fails_case}, {"--test-threads", "1"});
    EXPECT_EQ(result.status, 101);
    // Later searches start from this position, so they cannot match anything before the report of
    // beta_fails. What stands between the parentheses after the thread name is not compared.
    const auto at = result.out.find("---- beta_fails stdout ----\n\nthread 'beta_fails' (");
    ASSERT_NE(at, std::string::npos) << result.out;
    // Relative to the project root, in the platform's separators.
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    EXPECT_NE(result.out.find(") panicked at tests" + sep + "unit" + sep + "harness" + sep + "runner_test.cpp:", at),
              std::string::npos)
        << result.out;
    // Starts at the colon after the position; the line and column are left unchecked, so edits
    // above the case do not break the test.
    EXPECT_NE(result.out.find(":\nassertion `left == right` failed\n  left: 1\n right: 2\n", at), std::string::npos);
    EXPECT_NE(result.out.find("test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out"),
              std::string::npos);
}

// With the variable set, the frames follow the message directly, starting at frame 0, and the hint
// must be gone.
TEST(runner, backtrace_variable_replaces_the_hint_with_a_backtrace) {
    const auto result = run_cases({&beta_fails_case}, {"--test-threads", "1"}, {{"HARNESS_BACKTRACE", "1"}});
    EXPECT_NE(result.out.find(" right: 2\nstack backtrace:\n   0: "), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("note: run with"), std::string::npos);
}

TEST(runner, runs_cases_at_the_same_time_with_several_threads) {
    // Both are reset because they outlive a test: a release_parallel left true would let the cases
    // leave before they meet, and an old maximum of 3 would pass without any overlap.
    most_together = 0;
    release_parallel = false;
    const auto result =
        run_cases({&parallel_one_case, &parallel_three_case, &parallel_two_case}, {"--test-threads", "3"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(most_together.load(), 3);
    // Whole lines, one per result, in whatever order they finished.
    std::set<std::string> lines;
    std::istringstream text(result.out);
    // The ` ... ` test keeps out the summary, which also starts with `test `.
    for (std::string line; std::getline(text, line);)
        if (line.rfind("test ", 0) == 0 && line.find(" ... ") != std::string::npos) lines.insert(line);
    // A set makes the finishing order irrelevant, while two results mixed into one line would
    // still fail the comparison.
    EXPECT_EQ(lines, (std::set<std::string>{"test parallel_one ... ok", "test parallel_three ... ok",
                                            "test parallel_two ... ok"}));
}

TEST(runner, writes_the_long_running_notice_once_with_several_threads) {
    notice_seen = false;
    std::atomic<bool> flag{false};
    watching_buffer buffer("test slow_until_noticed has been running for over 60 seconds\n", flag);
    std::ostream out(&buffer);
    std::ostringstream err;
    // The case polls notice_seen; mirror the flag into it.
    std::thread mirror([&] {
        while (!flag.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        notice_seen = true;
    });
    const std::vector<std::string> arguments{"suite", "--test-threads", "2"};
    const harness::case_descriptor* const table[] = {&alpha_passes_case, &slow_until_noticed_case};
    const int status = harness::run_tuned(table, arguments, environment_of({}), out, err,
                                          harness::run_tuning{std::chrono::milliseconds(50)});
    flag = true;  // the mirror's end, had the notice never come
    mirror.join();
    EXPECT_EQ(status, 0);
    const std::string text = buffer.str();
    const auto notice = text.find("test slow_until_noticed has been running for over 60 seconds\n");
    ASSERT_NE(notice, std::string::npos) << text;
    EXPECT_EQ(text.find("has been running", notice + 30), std::string::npos) << "more than one notice";
    EXPECT_NE(text.find("test slow_until_noticed ... ok\n", notice), std::string::npos) << text;
}

// A threshold of zero rules out that the case was just too quick for a notice; the single thread
// is what suppresses it.
TEST(runner, one_thread_writes_no_long_running_notice) {
    notice_seen = true;  // the case ends at once; the notice would be due at once too
    const auto result = run_cases({&slow_until_noticed_case}, {"--test-threads", "1"}, {},
                                  harness::run_tuning{std::chrono::milliseconds(0)});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.find("has been running"), std::string::npos) << result.out;
}

// The value is a number of bytes in decimal. 16 MiB leaves ample room for the case's 3 MiB array.
TEST(runner, minimum_stack_variable_sets_the_case_thread_stack) {
    const auto result = run_cases({&needs_big_stack_case}, {"--test-threads", "1"},
                                  {{"HARNESS_MIN_STACK", std::to_string(16 * 1024 * 1024)}});
    EXPECT_EQ(result.status, 0) << result.out;
}

// A stack no thread can have stops the run with the system's reason and
// the variable that asked for it, whether the system calls the size
// invalid (one that wraps when rounded to whole pages) or finds no memory
// for it (2^62 bytes, more than any address space); it does not quietly run
// the case on the harness's own thread instead.
TEST(runner, a_stack_no_thread_can_have_names_the_minimum_stack_variable) {
    for (const std::string value : {"18446744073709551615", "4611686018427387904"}) {
        const auto result = run_cases({&alpha_passes_case}, {"--test-threads", "1"}, {{"HARNESS_MIN_STACK", value}});
        EXPECT_EQ(result.status, 101) << value << "\n" << result.out;
        // A fault of the harness, not a panic at a place in its source.
        EXPECT_EQ(result.err.rfind("error: failed to spawn thread to run test: ", 0), 0) << result.err;
        EXPECT_EQ(result.err.find("panicked at"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("\nnote: HARNESS_MIN_STACK is `" + value +
                                  "`: no thread could be made with a stack of that many bytes\n"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.out.find("test alpha_passes ... ok"), std::string::npos) << result.out;
    }
}

// Of the three, only the case that fails without a declared text passes. The one whose body
// succeeds and the one with the wrong message count as failed, each with its own note.
TEST(runner, expected_failures_pass_only_when_the_body_fails_as_declared) {
    const auto result = run_cases({&should_fail_fails_case, &should_fail_passes_case, &should_fail_wrong_message_case},
                                  {"--test-threads", "1"});
    EXPECT_EQ(result.status, 101);
    EXPECT_NE(result.out.find("test should_fail_fails ... ok\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("test should_fail_passes ... FAILED\n"), std::string::npos);
    EXPECT_NE(result.out.find("note: test did not fail as expected"), std::string::npos);
    EXPECT_NE(result.out.find("note: failure message did not contain expected text\n"
                              "      failure message: \"the actual failure\"\n"
                              " expected substring: \"other text\""),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("1 passed; 2 failed"), std::string::npos);
}

// One thread makes the order certain: alpha passes, beta fails and gamma is never started. The
// report then leaves gamma out altogether and does not count it as ignored.
TEST(runner, fail_fast_stops_after_the_first_failure) {
    const auto result =
        run_cases({&alpha_passes_case, &beta_fails_case, &gamma_writes_case},
                  {"-Z", "unstable-options", "--fail-fast", "--test-threads", "1"}, {{"HARNESS_UNSTABLE", "1"}});
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out.find("gamma_writes"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("1 passed; 1 failed; 0 ignored"), std::string::npos);
}

TEST(runner, write_failure_ends_with_an_io_error) {
    std::ostringstream out, err;
    // A stream in this state accepts no output, so the listing's writes fail from the start.
    out.setstate(std::ios::badbit);
    const harness::case_descriptor* const table[] = {&alpha_passes_case};
    const std::vector<std::string> arguments{"suite", "--list"};
    EXPECT_EQ(harness::run(table, arguments, environment_of({}), out, err), 101);
    // rfind with position 0 matches only at the beginning, so the error must be the first thing
    // written.
    EXPECT_EQ(err.str().rfind("error: io error when listing tests: ", 0), 0u) << err.str();
}

TEST(runner, shuffle_seed_from_the_clock_is_shown_and_reproducible) {
    const std::vector<const harness::case_descriptor*> table{&alpha_passes_case, &parallel_one_case,
                                                             &should_fail_fails_case, &gamma_writes_case};
    // parallel_one runs alone here and would otherwise wait for company, up to the 60 seconds.
    release_parallel = true;
    const auto first =
        run_cases(table, {"-Z", "unstable-options", "--shuffle", "--test-threads", "1"}, {{"HARNESS_UNSTABLE", "1"}});
    const auto seed_at = first.out.find("(shuffle seed: ");
    ASSERT_NE(seed_at, std::string::npos) << first.out;
    // 15 is the length of `(shuffle seed: `. For `(shuffle seed: 42)` found at 0, the parenthesis
    // is at 17, and 17 - 0 - 15 leaves the 2 digits.
    const std::string seed = first.out.substr(seed_at + 15, first.out.find(')', seed_at) - seed_at - 15);
    const auto again = run_cases(table, {"-Z", "unstable-options", "--shuffle-seed", seed, "--test-threads", "1"},
                                 {{"HARNESS_UNSTABLE", "1"}});
    // Unlike the set in the parallel test, a vector keeps the order, which is what the two runs
    // must share. With one thread the result lines appear in the order the cases ran.
    const auto lines_of = [](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("test ", 0) == 0 && line.find(" ... ") != std::string::npos) lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(lines_of(first.out), lines_of(again.out));
}

}  // namespace

namespace {

// With no message and no captured output there is nothing to show, so the case gets its FAILED
// line but no output block and no note.
TEST(runner, a_failure_status_fails_the_case_without_a_message) {
    const auto result = run_cases({&status_case}, {"--test-threads", "1"});
    EXPECT_EQ(result.status, 101);
    EXPECT_NE(result.out.find("test returns_failure_status ... FAILED\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("note:"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("---- returns_failure_status stdout ----"), std::string::npos) << result.out;
}

}  // namespace

namespace {

// A function of the test's own, so that finding it again afterwards proves it was put back. A
// terminate handler must not return, hence the abort.
[[noreturn]] void own_terminate_handler() {
    std::abort();
}

// What a run installs while it runs is put back when it returns, a failed
// check included (which once left a terminate handler of its own behind).
TEST(runner, a_run_puts_back_the_terminate_handler_and_stream_buffers_it_found) {
    const std::terminate_handler before = std::set_terminate(own_terminate_handler);
    // Buffers of the test's own, which no earlier run can have routed.
    std::stringbuf own_out, own_err, own_log;
    // rdbuf returns the buffer it replaces, so the array holds the originals in the order cout,
    // cerr, clog.
    std::streambuf* const streams[] = {std::cout.rdbuf(&own_out), std::cerr.rdbuf(&own_err), std::clog.rdbuf(&own_log)};
    const auto run = harness_test::run_cases({&alpha_passes_case, &beta_fails_case}, {"--test-threads", "1"});
    // Taken before the originals go back, since afterwards the comparison would say nothing about
    // the run.
    const bool put_back = std::cout.rdbuf() == &own_out && std::cerr.rdbuf() == &own_err && std::clog.rdbuf() == &own_log;
    // The test's buffers are locals, so the global streams must stop using them before the test
    // ends. Doing it before the checks also keeps output normal while they report.
    std::cout.rdbuf(streams[0]);
    std::cerr.rdbuf(streams[1]);
    std::clog.rdbuf(streams[2]);
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(std::get_terminate(), own_terminate_handler);
    EXPECT_TRUE(put_back);
    std::set_terminate(before);
}

}  // namespace

namespace {

std::atomic<int> odd_runs_fail{0};

// Fails on odd counts and passes on even ones: from 0, the first run fails, the second passes and
// the third fails.
HARNESS_CASE(fails_every_other_run) {
    require(++odd_runs_fail % 2 == 0);
}

// The counterpart of run_cases for main_settings: one thread, default tuning, and no arguments
// about retries or repeats, so these come from the settings or the variables alone.
harness_test::run_output run_with_settings(std::vector<const harness::case_descriptor*> table,
                                           std::map<std::string, std::string> variables,
                                           const harness::main_settings& settings) {
    const std::vector<std::string> arguments{"suite", "--test-threads", "1"};
    std::ostringstream out, err;
    const int status =
        harness::run_tuned(table, arguments, environment_of(std::move(variables)), out, err, {}, settings);
    return {status, out.str(), err.str()};
}

// A suite that always wants retries or repeats asks through its settings;
// the variable, when set, has the last word.
TEST(runner, suite_settings_ask_for_retries_and_repeats_unless_a_variable_says_otherwise) {
    struct row {
        std::map<std::string, std::string> variables;
        harness::main_settings settings;
        int status;
        std::string shown;
    };
    // One retry turns the failure of run 1 into a flaky pass on run 2, unless HARNESS_RETRIES=0
    // takes it away. Three rounds give fail, pass, fail, yet the case counts as one failure.
    // repeat_until_fail stops in round 1, and HARNESS_REPEAT=2 wins over the 3 in the settings.
    const row rows[] = {
        {{}, {.retries = 1}, 0, "test fails_every_other_run ... ok (flaky: passed on attempt 2)\n"},
        {{{"HARNESS_RETRIES", "0"}}, {.retries = 1}, 101, "test fails_every_other_run ... FAILED\n"},
        {{}, {.repeat_rounds = 3}, 101, "1 failed; 0 ignored; 0 measured; 0 filtered out; 3 rounds;"},
        {{}, {.repeat_rounds = 3, .repeat_until_fail = true}, 101, "test fails_every_other_run ... FAILED (round 1)\n"},
        {{{"HARNESS_REPEAT", "2"}}, {.repeat_rounds = 3}, 101, "; 2 rounds;"},
    };
    for (const auto& [variables, settings, status, shown] : rows) {
        // Starts each row on a failing run. After a row with an odd number of runs the count would
        // otherwise be odd, and the next row would begin with a pass.
        odd_runs_fail = 0;
        const auto result = run_with_settings({&fails_every_other_run_case}, variables, settings);
        EXPECT_EQ(result.status, status) << shown << result.out;
        EXPECT_NE(result.out.find(shown), std::string::npos) << result.out;
        // The expected text shows that round 1 failed; this shows that no further round followed.
        if (settings.repeat_until_fail) {
            EXPECT_EQ(result.out.find("(round 2)"), std::string::npos) << result.out;
        }
    }
}

// A count the harness refuses says which counts it takes, at the edge as
// well as past it: a value one over the largest is refused, the largest
// itself is taken.
TEST(runner, a_count_variable_out_of_range_names_the_range_it_takes) {
    struct row {
        std::string variable, value;
        int status;
        std::string said;  // on standard error; empty: nothing is refused
    };
    const std::string retries = "should be a whole number up to 1000000000.";
    const std::string repeat = "should be a positive number up to 1000000000, or until-fail:NUMBER.";
    const row rows[] = {
        {"HARNESS_RETRIES", "1000000001", 101, "HARNESS_RETRIES is `1000000001`, " + retries},
        {"HARNESS_RETRIES", "two", 101, "HARNESS_RETRIES is `two`, " + retries},
        {"HARNESS_RETRIES", "1000000000", 0, ""},
        {"HARNESS_REPEAT", "1000000001", 101, "HARNESS_REPEAT is `1000000001`, " + repeat},
        {"HARNESS_REPEAT", "until-fail:1000000001", 101, "HARNESS_REPEAT is `until-fail:1000000001`, " + repeat},
        {"HARNESS_REPEAT", "0", 101, "HARNESS_REPEAT is `0`, " + repeat},
        {"HARNESS_REPEAT", "1", 0, ""},
    };
    for (const auto& [variable, value, status, said] : rows) {
        const auto result = run_cases({&alpha_passes_case}, {"--test-threads", "1"}, {{variable, value}});
        EXPECT_EQ(result.status, status) << variable << "=" << value << "\n" << result.err;
        if (said.empty()) {
            EXPECT_EQ(result.err, "") << variable << "=" << value;
        } else {
            EXPECT_NE(result.err.find("\n" + said + "\n"), std::string::npos) << result.err;
            EXPECT_EQ(result.out.find("running"), std::string::npos) << result.out;
        }
    }
}

std::atomic<int> runs_until_round_two{0};

HARNESS_CASE(fails_in_round_two) {
    require(++runs_until_round_two != 2, "the second round's failure");
}

// A case that fails only in a later round is run alone with that round's
// seed: the case's output file for the test runner gives the command the
// console gives, not the seed the run began with.
TEST(runner, a_failure_in_a_later_round_is_reproduced_with_that_rounds_seed_in_every_report) {
    const platform::temp_dir outputs = platform::temp_dir::create();
    runs_until_round_two = 0;
    const auto result = run_cases(
        {&fails_in_round_two_case, &alpha_passes_case},
        {"-Z", "unstable-options", "--shuffle-seed", "41", "--test-threads", "1"},
        {{"HARNESS_UNSTABLE", "1"}, {"HARNESS_REPEAT", "2"}, {"TEST_UNDECLARED_OUTPUTS_DIR", outputs.path().string()}});
    EXPECT_EQ(result.status, 101) << result.out;
    EXPECT_NE(result.out.find("note: failed in round 2 (shuffle seed: 42)\n"), std::string::npos) << result.out;
    const std::string note = "note: reproduce with: ";
    const auto at = result.out.find(note);
    ASSERT_NE(at, std::string::npos) << result.out;
    const std::string console_line = result.out.substr(at + note.size(), result.out.find('\n', at) - at - note.size());
    EXPECT_TRUE(console_line.ends_with(" --exact fails_in_round_two -Z unstable-options --shuffle-seed 42"))
        << console_line;

    std::ifstream file(outputs.path() / "fails_in_round_two.txt", std::ios::binary);
    ASSERT_TRUE(file.is_open());
    const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_NE(content.find("\nrun it alone:\n" + console_line + "\n"), std::string::npos) << content;
}

}  // namespace
