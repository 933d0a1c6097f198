// What a case's own process and its run hand each other: the command line
// that names the case and the result file, and the record of the result.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "execution/case_process_request.hpp"
#include "execution/case_result_record.hpp"

namespace {

using harness::case_result_record;
using harness::outcome_kind;
using harness::read_case_result_record;
using harness::seconds;

// Compares with exact ==, durations and bench figures included, so a value that lost a digit on
// its way through text counts as different. The presence of each optional is compared before its
// content: once both sides agree, testing a alone is enough to dereference b too.
bool same(const case_result_record& a, const case_result_record& b) {
    return a.kind == b.kind && a.message == b.message && a.exec_time == b.exec_time &&
           a.bench.has_value() == b.bench.has_value() &&
           (!a.bench || (a.bench->median_ns == b.bench->median_ns && a.bench->spread_ns == b.bench->spread_ns)) &&
           a.first_failure.has_value() == b.first_failure.has_value() &&
           (!a.first_failure ||
            (a.first_failure->where.file == b.first_failure->where.file &&
             a.first_failure->where.line == b.first_failure->where.line &&
             a.first_failure->where.column == b.first_failure->where.column &&
             a.first_failure->message == b.first_failure->message)) &&
           a.unwritten == b.unwritten;
}

// Written by hand, as the format reads: median first, then spread.
constexpr std::string_view bench_record =
    "harness case result 4\nkind passed\ntime 0.25\nbench 1.5 250\nmessage 0\n\nfailure -\nunwritten 0\n\nend\n";

// A text fixed by hand is needed beside the round trip below: a writer and a reader that both
// swapped median and spread would agree with each other, yet would read "1.5 250" here as median
// 250 and spread 1.5.
TEST(case_result_record, reads_each_field_in_its_place) {
    const auto record = read_case_result_record(bench_record);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->kind, outcome_kind::passed);
    EXPECT_EQ(record->exec_time, seconds(0.25));
    ASSERT_TRUE(record->bench.has_value());
    EXPECT_EQ(record->bench->median_ns, 1.5);
    EXPECT_EQ(record->bench->spread_ns, 250);
    EXPECT_EQ(record->message, "");
}

// The text has to carry enough digits to give back a double such as 1.0 / 3 or 1e-7 exactly, since
// same() allows no tolerance.
TEST(case_result_record, comes_back_exactly_through_its_text) {
    // Strings that hold a NUL get an explicit length, as construction from the literal alone would
    // stop at the NUL. The three lines of the first make 14 bytes with their line ends, and the
    // NUL and 0xff bring it to 16. The 12 further down counts 10 bytes of lines, the NUL written
    // out and the literal's own closing NUL.
    const case_result_record records[] = {
        {outcome_kind::passed, "", std::nullopt, std::nullopt, std::nullopt, ""},
        {outcome_kind::failed, "", seconds(0.1), std::nullopt, std::nullopt, ""},
        // The message is counted, not scanned: a line that reads "end", a
        // NUL and a byte that is not UTF-8 are all its own.
        {outcome_kind::failed_with_message, std::string("two\nlines\nend\n\0\xff", 16), std::nullopt, std::nullopt,
         std::nullopt, ""},
        {outcome_kind::failed_for_time, "past the limit", seconds(1.0 / 3), std::nullopt, std::nullopt, ""},
        {outcome_kind::passed, "", seconds(2e-9), harness::bench_samples{123.456789, 1e-7}, std::nullopt, ""},
        {outcome_kind::ignored, "", std::nullopt, std::nullopt, std::nullopt, ""},
        // The first failure's file and message are counted too.
        {outcome_kind::failed, "", std::nullopt, std::nullopt,
         harness::failure_point{{"src/a b.cpp", 12, 5}, std::string("said:\nend\n\0", 12)}, ""},
        // So are the failure reports its standard error could not take.
        {outcome_kind::failed, "", std::nullopt, std::nullopt, std::nullopt, "\nthread 'x' (1) panicked at f:1:2:\nend\n"},
    };
    for (const auto& record : records) {
        const std::string text = harness::case_result_record_text(record);
        const auto read = read_case_result_record(text);
        ASSERT_TRUE(read.has_value()) << text;
        EXPECT_TRUE(same(*read, record)) << text;
    }
}

// A child that died while writing leaves a prefix of its record: none of
// them may pass for a result.
TEST(case_result_record, refuses_every_text_cut_short) {
    // The message spans two lines, and a time, a failure point and an unwritten report are filled
    // in, so cuts fall inside counted texts as well as between lines.
    harness::case_result_record record{outcome_kind::failed_with_message, "a\nb", seconds(1.5), std::nullopt,
                                       std::nullopt, "lost"};
    record.first_failure.emplace();
    record.first_failure->where = {"f.cpp", 3, 4};
    record.first_failure->message = "no";
    const std::string whole = harness::case_result_record_text(record);
    // Without this, a reader that refused everything would pass the loop below.
    ASSERT_TRUE(read_case_result_record(whole).has_value());
    // Runs from the empty text to the one that lacks only the last byte, so even a record whose
    // closing line has lost just its line end is refused.
    for (std::size_t length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(read_case_result_record(whole.substr(0, length)).has_value()) << whole.substr(0, length);
}

TEST(case_result_record, refuses_garbled_texts) {
    const std::string head = "harness case result 4\n";
    // The end of a record with no message, failure or unwritten report: a dash marks the absent
    // failure, and a count of 0 is still followed by the line end that closes the empty text.
    const std::string tail = "message 0\n\nfailure -\nunwritten 0\n\nend\n";
    const std::string plain = "kind passed\ntime -\nbench -\n";
    // A count that is too small shows at the byte after the counted text: with "message 0"
    // followed by x, the reader takes no bytes and then meets x where a line end has to stand.
    const std::pair<const char*, std::string> texts[] = {
        {"another header", "harness case result 2\n" + plain + "message 0\n\nend\n"},
        {"unknown kind", head + "kind won\ntime -\nbench -\n" + tail},
        {"kind only the run gives", head + "kind cut_short\ntime -\nbench -\n" + tail},
        {"kind as a number", head + "kind 0\ntime -\nbench -\n" + tail},
        {"field out of order", head + "time -\nkind passed\nbench -\n" + tail},
        {"time not a number", head + "kind passed\ntime soon\nbench -\n" + tail},
        {"time not finite", head + "kind passed\ntime inf\nbench -\n" + tail},
        {"time nan", head + "kind passed\ntime nan\nbench -\n" + tail},
        {"time with a tail", head + "kind passed\ntime 1.5s\nbench -\n" + tail},
        {"time empty", head + "kind passed\ntime \nbench -\n" + tail},
        {"time with a space before", head + "kind passed\ntime  1\nbench -\n" + tail},
        {"bench with one number", head + "kind passed\ntime -\nbench 1.5\n" + tail},
        {"bench with three numbers", head + "kind passed\ntime -\nbench 1 2 3\n" + tail},
        {"bench not finite", head + "kind passed\ntime -\nbench 1 inf\n" + tail},
        {"message longer than the text", head + plain + "message 99\n\nend\n"},
        {"message shorter than written", head + plain + "message 0\nx\nend\n"},
        {"message length negative", head + plain + "message -1\n\nend\n"},
        {"message length not a number", head + plain + "message some\n\nend\n"},
        {"no line end after the message", head + plain + "message 1\nxend\n"},
        {"end missing", head + plain + "message 0\n\nfailure -\n"},
        {"end without its line end", head + plain + "message 0\n\nfailure -\nend"},
        {"failure missing", head + plain + "message 0\n\nend\n"},
        {"failure with one number", head + plain + "message 0\n\nfailure 3\nfile 1\nf\nsaid 0\n\nunwritten 0\n\nend\n"},
        {"failure file longer than the text", head + plain + "message 0\n\nfailure 3 4\nfile 99\nf\nsaid 0\n\nunwritten 0\n\nend\n"},
        {"failure line past unsigned", head + plain + "message 0\n\nfailure 99999999999 4\nfile 1\nf\nsaid 0\n\nunwritten 0\n\nend\n"},
        {"failure column past unsigned", head + plain + "message 0\n\nfailure 3 99999999999\nfile 1\nf\nsaid 0\n\nunwritten 0\n\nend\n"},
        {"bytes after the end", head + plain + tail + "more"},
        {"carriage returns",
         "harness case result 4\r\nkind passed\r\ntime -\r\nbench -\r\nmessage 0\r\n\r\nfailure -\r\nend\r\n"},
    };
    // Shows that head and tail are good, so the rows that keep both and alter only the lines
    // between them are refused for that alteration.
    ASSERT_TRUE(read_case_result_record(head + plain + tail).has_value());
    for (const auto& [label, text] : texts) EXPECT_FALSE(read_case_result_record(text).has_value()) << label;
}

// A code unit that is not valid text where the platform allows one in a
// path: a lone byte 0xff (POSIX), an unpaired surrogate (Windows).
std::filesystem::path path_that_is_not_text() {
    using unit = std::filesystem::path::value_type;
    // Put together from native code units (r, the bad unit, a slash, x), because a detour through
    // ordinary text could convert or reject the bad one.
    std::filesystem::path::string_type native(1, unit('r'));
    native.push_back(static_cast<unit>(sizeof(unit) == 1 ? 0xff : 0xd800));
    native.push_back(unit('/'));
    native.push_back(unit('x'));
    return native;
}

TEST(case_process_request, carries_a_path_that_is_not_text_in_plain_digits) {
    for (const bool time : {false, true}) {
        for (const bool bench : {false, true}) {
            // The run's settings the child does not read again travel too.
            const bool backtraces = time != bench;
            // The opposite of backtraces in all four rounds. Over those rounds any two of the four
            // flags differ at least once, so a writer or reader that mixed up two of them is
            // caught: time and bench differ when just one is set, and with both off this flag
            // alone is on.
            const bool fail_on_left = time == bench;
            // 3145729 is no multiple of 1024, so a size that was rounded or sent in larger units
            // would come back different.
            const std::size_t stack = time ? 3 * 1024 * 1024 + 1 : 4096;
            const harness::case_process_request request{"a case", path_that_is_not_text(), time, bench, backtraces,
                                                        stack, fail_on_left};
            // The reader gets a whole command line, so the program's name takes index 0 and the
            // request starts at index 1, which puts the path's digits at index 3.
            std::vector<std::string> arguments{"suite"};
            for (auto& argument : harness::case_process_arguments(request)) arguments.push_back(argument);
            for (const char c : arguments[3])
                EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << arguments[3];
            const auto read = harness::read_case_process_request(arguments);
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->case_name, "a case");
            EXPECT_EQ(read->result_file.native(), request.result_file.native());
            EXPECT_EQ(read->measure_time, time);
            EXPECT_EQ(read->measure_bench, bench);
            EXPECT_EQ(read->backtraces, backtraces);
            EXPECT_EQ(read->stack_bytes, stack);
            EXPECT_EQ(read->fail_on_left_processes, fail_on_left);
        }
    }
}

// Anything else is an ordinary run's command line, which its own parser
// judges.
TEST(case_process_request, is_none_for_any_other_command_line) {
    std::vector<std::string> good{"suite"};
    for (auto& argument : harness::case_process_arguments({"c", "r", false, false, false, 4096})) good.push_back(argument);
    // Shows that the unaltered line is accepted, so the rows made from it are refused for their
    // one change.
    ASSERT_TRUE(harness::read_case_process_request(good).has_value());
    // Gives back a copy with one argument replaced and leaves good as it is for the next row. The
    // index is not checked, so it has to be below good.size().
    const auto with = [&](std::size_t at, std::string value) {
        auto changed = good;
        changed[at] = std::move(value);
        return changed;
    };
    // Index 3 holds the path's digits, index 4 the four flag characters and index 5 the stack
    // size. Capital digits are refused although they are valid hexadecimal, which leaves a path a
    // single spelling.
    const std::pair<const char*, std::vector<std::string>> command_lines[] = {
        {"no arguments", {"suite"}},
        {"an ordinary run", {"suite", "--exact", "c", "r", "--"}},
        {"one argument short", std::vector<std::string>(good.begin(), good.end() - 1)},
        {"another marker", with(1, "--harness-case")},
        {"digits cut short", with(3, good[3].substr(1))},
        {"not a hex digit", with(3, std::string(good[3].size(), 'g'))},
        {"capital digits", with(3, std::string(good[3].size(), 'A'))},
        {"no path", with(3, "")},
        {"unknown flag", with(4, "tx--")},
        {"unknown last flag", with(4, "tbrx")},
        {"flags too short", with(4, "tbr")},
        {"flags too long", with(4, "tbrl-")},
        {"no stack size", with(5, "")},
        {"a stack of nothing", with(5, "0")},
        {"a stack size that is not a number", with(5, "4k")},
    };
    for (const auto& [label, arguments] : command_lines)
        EXPECT_FALSE(harness::read_case_process_request(arguments).has_value()) << label;
}

}  // namespace
