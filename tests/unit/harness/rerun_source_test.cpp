/*
 * Checks how failed cases are read back from an earlier report, a JSON event stream or a JUnit
 * document, and how a run uses them. The table tests hand text to failed_in, which yields either
 * the set of names or the failure's message. The rerun_file fixture puts the text on disk for the
 * tests of the size limit and of whole runs. Those runs happen in this process, get the report's
 * path from HARNESS_RERUN_FAILED and choose between two small cases, one that passes and one that
 * fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <variant>

#include "harness/case.hpp"
#include "harness/checks.hpp"
#include "platform/temp_dir.hpp"
#include "ci/rerun_source.hpp"
#include "rerun_file_test.hpp"
#include "run_in_process.hpp"
#include "ci/xml_reader.hpp"

namespace fs = std::filesystem;

namespace {

using names = std::set<std::string>;

// What a report says failed, or the read failure's message.
std::variant<names, std::string> failed_in(const std::string& text) {
    // The label takes the place a path has in the messages, which is why the expected ones start
    // with `earlier:`. The failure is looked for first, because std::get throws when the variant
    // holds the other alternative.
    auto read = harness::failed_cases_in(text, "earlier");
    if (auto* failure = std::get_if<harness::report_read_failure>(&read)) return failure->message;
    return std::get<names>(read);
}

// In the first row `a` is left out, as its failed attempt was followed by `ok`, and the suite's
// own `failed` event adds no name. In the third, `&#x41;` and `&#66;` give `A` and `B`, and in the
// last `&#xe9;` becomes the two UTF-8 bytes C3 A9.
TEST(rerun_source, reads_the_failed_cases_of_either_format) {
    struct row {
        const char* what;
        std::string report;
        names failed;
    };
    const row rows[] = {
        {"JSON: failed and cut short count, attempts and other events do not",
         "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 4 }\n"
         "{ \"type\": \"test\", \"name\": \"a\", \"event\": \"attempt_failed\", \"attempt\": 1, \"message\": \"m\" }\n"
         "{ \"type\": \"test\", \"name\": \"a\", \"event\": \"ok\", \"flaky\": true }\n"
         "{ \"type\": \"test\", \"name\": \"b::c\", \"event\": \"failed\", \"stdout\": \"x\\ny\" }\n"
         "\n"
         "{ \"type\": \"test\", \"name\": \"d\", \"event\": \"failed\", \"reason\": \"cut short\" }\n"
         "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 1, \"failed\": 2 }\n",
         {"b::c", "d"}},
        {"JSON: only the event's own members count, the last of one given twice",
         "{ \"type\": \"test\", \"name\": \"e\", \"event\": \"failed\", \"x\": { \"name\": \"inner\", \"event\": \"ok\" } }\n"
         "{ \"type\": \"test\", \"name\": \"f\", \"event\": \"ok\", \"event\": \"failed\", \"y\": [\"name\", \"g\"] }\n",
         {"e", "f"}},
        {"JUnit: failure and error count, flaky attempts do not; references are resolved",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites><testsuite name=\"test\">"
         "<testcase name=\"a\"><flakyFailure message=\"m\"><system-out><![CDATA[<x>]]>&#xA;</system-out>"
         "</flakyFailure></testcase>"
         "<testcase name=\"b&lt;&amp;&gt;&quot;&apos;&#x41;&#66;\"><failure type=\"assert\"/><rerunFailure/></testcase>"
         "<testcase name='c'><error message=\"cut\"/></testcase><testcase name=\"ok\"/>"
         "<!-- a comment --><system-out/></testsuite></testsuites>\n",
         {"b<&>\"'AB", "c"}},
        {"JUnit without failures", "<testsuites><testsuite><testcase name=\"a\"/></testsuite></testsuites>", {}},
        {"JUnit with Windows line ends, between attributes too, and a reference in lowercase hex",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<testsuites>\r\n<testsuite\r\n\tname=\"t\">\r\n"
         "<testcase name=\"caf&#xe9;\" classname=\"x\"\r\n  file=\"a.cpp\">\r\n<failure/>\r\n</testcase>\r\n"
         "</testsuite>\r\n</testsuites>\r\n",
         {"caf\xc3\xa9"}},
    };
    for (const auto& [what, report, failed] : rows) {
        const auto read = failed_in(report);
        // The streamed part is evaluated only when the assertion fails, and then the variant holds
        // the message, so this std::get cannot throw. The assertion has to come before the next
        // line, which takes the names without asking.
        ASSERT_TRUE(std::holds_alternative<names>(read)) << what << ": " << std::get<std::string>(read);
        EXPECT_EQ(std::get<names>(read), failed) << what;
    }
}

// Lines and columns count from 1. In `<a><b></a>` the end tag starts at column 7 and the error
// stands at its name, column 9. A repeated attribute is reported after its second value, column
// 15, and an unclosed element at the end of the text, column 8 of `<a><b/>`. The JSON errors here
// point at the start of the event's line, and events that lack members, such as `{ }`, are passed
// over until a later line is refused.
TEST(rerun_source, refuses_what_it_cannot_read_with_where_it_stopped) {
    struct row {
        std::string report;
        std::string message;
    };
    const row rows[] = {
        {"", "earlier: 1:1: empty"},
        {"plain text", "earlier: 1:1: neither a JSON event stream nor a JUnit document"},
        {"{ \"type\": \"test\" }\n{ \"type\": \"test\", \"name\": \"a\", \"event\": \"fai\n",
         "earlier: 2:1: not a JSON event"},
        {"{ }\n[{ \"type\": \"test\", \"name\": \"a\", \"event\": \"failed\" }]\n", "earlier: 2:1: not a JSON event"},
        {"{ \"type\": \"test\", \"event\": \"failed\" }\n", "earlier: 1:1: a failed test without a name"},
        {"<a><b></a>", "earlier: 1:9: end tag does not match <b>"},
        {"<a x=\"&nbsp;\"/>", "earlier: 1:8: unknown entity"},
        {"<!DOCTYPE a><a/>", "earlier: 1:1: unsupported markup"},
        {"<a>&#xZZ;</a>", "earlier: 1:5: bad character reference"},
        {"<a x=\"1\" x=\"2\"/>", "earlier: 1:15: attribute given twice"},
        {"<a><b/>", "earlier: 1:8: unterminated element"},
        {"<a/><b/>", "earlier: 1:5: content after the root element"},
        {"<testsuites><testcase><failure/></testcase></testsuites>", "earlier: 1:13: a test case without a name"},
    };
    for (const auto& [report, message] : rows) {
        const auto read = failed_in(report);
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << report;
        // The rows leave out the sentence that the messages share; it is put in front here.
        EXPECT_EQ(std::get<std::string>(read), "cannot read the failed tests of " + message) << report;
    }
}

TEST(rerun_source, names_the_file_it_cannot_read) {
    // This goes through the file system, where failed_in does not, so the message carries the path
    // itself in place of a label.
    auto read = harness::read_failed_cases("/nonexistent/earlier.json");
    ASSERT_TRUE(std::holds_alternative<harness::report_read_failure>(read));
    // Only the path is looked for, since the wording of the reason depends on the platform.
    EXPECT_NE(std::get<harness::report_read_failure>(read).message.find("/nonexistent/earlier.json"),
              std::string::npos);
}

std::string repeated(std::string_view part, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += part;
    return text;
}

// Left open on purpose: it ends after a comma, so a user must append one more member and the
// closing brace. Its length goes into an expected column below, which is computed from size() and
// follows a change of the text.
const std::string failed_event = "{ \"type\": \"test\", \"name\": \"a\", \"event\": \"failed\", ";

// Past the limit by one level is refused where it goes past; at the limit,
// and brackets inside strings, are read. A document far past it must not
// exhaust the stack.
TEST(rerun_source, bounds_nesting_in_both_formats) {
    constexpr std::size_t limit = harness::xml_nesting_limit;
    // The expectations below use one number for both formats. Should the two limits part, this
    // stops the build before they become wrong for JSON.
    static_assert(harness::json_nesting_limit == limit);
    const std::string open_cases = "<testsuites><testcase name=\"a\"><failure>";
    const std::string close_cases = "</failure></testcase></testsuites>";
    // Three elements are open already, so with a limit of 256 another 253 reach it exactly.
    const std::string xml_at_limit =
        open_cases + repeated("<b>", limit - 3) + repeated("</b>", limit - 3) + close_cases;
    // The event's own object is the first level, which leaves limit - 1 for the arrays: 1 + 255 =
    // 256.
    const std::string json_at_limit = failed_event + "\"x\": " + repeated("[", limit - 1) + repeated("]", limit - 1) + " }";
    // The repeated part is `[{\"`, with an escaped quote. A reader that counted brackets inside
    // strings, or took that quote for the string's end, would go past the limit here.
    const std::string json_brackets_in_string =
        failed_event + "\"x\": \"" + repeated("[{\\\"", 2 * limit) + "\" }";
    // Siblings do not nest: a document far wider than the limit is read.
    const std::string xml_wide = "<testsuites>" + repeated("<testcase name=\"b\"/>", 3 * limit) +
                                 "<testcase name=\"a\"><failure/></testcase></testsuites>";
    for (const std::string& report : {xml_at_limit, xml_wide, json_at_limit, json_brackets_in_string}) {
        const auto read = failed_in(report);
        ASSERT_TRUE(std::holds_alternative<names>(read)) << std::get<std::string>(read);
        // `b` stands in the wide document only as a case without a failure, so all four texts
        // yield the same single name.
        EXPECT_EQ(std::get<names>(read), names{"a"});
    }

    struct row {
        std::string report;
        std::string message;
    };
    const std::string deeper = "nested deeper than " + std::to_string(limit) + " levels";
    // The column is that of the first opening past the limit. With 256 levels of `<a>`, three
    // columns each, the 257th starts at 3 * 256 + 1 = 769, however many follow. In the second line
    // of the JSON row the 50 characters of failed_event and the 5 of `"x": ` come first, and the
    // object is one level, so the 256th bracket is the one too many: 50 + 5 + 256 = 311.
    const row rows[] = {
        {repeated("<a>", limit + 1), "1:" + std::to_string(3 * limit + 1) + ": elements " + deeper},
        {repeated("<a>", 100'000), "1:" + std::to_string(3 * limit + 1) + ": elements " + deeper},
        {"{ }\n" + failed_event + "\"x\": " + repeated("[", limit), "2:" + std::to_string(failed_event.size() + 5 + limit) +
                                                               ": JSON " + deeper},
        {repeated("{\"a\":", 100'000), "1:" + std::to_string(5 * limit + 1) + ": JSON " + deeper},
        {"<a" + [] {
             std::string attributes;
             // `<=` makes one attribute more than the limit. The expected column is where that
             // last name starts: `<a` and a blank put x0 at column 4, and the widths of all
             // attributes before it are added. The sum holds for limits from 100 to 1000, where
             // the remaining numbers have three digits.
             for (std::size_t i = 0; i <= harness::xml_attribute_limit; ++i)
                 attributes += " x" + std::to_string(i) + "=\"\"";
             return attributes;
         }() + "/>",
         // " x0=\"\"" to " x9=\"\"" take 6 bytes each, then 7 and 8.
         "1:" + std::to_string(4 + 6 * 10 + 7 * 90 + 8 * (harness::xml_attribute_limit - 100)) + ": more than " +
             std::to_string(harness::xml_attribute_limit) + " attributes on one element"},
    };
    for (const auto& [report, message] : rows) {
        const auto read = failed_in(report);
        // Some of these reports are hundreds of thousands of bytes long, so a failure prints only
        // their start.
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << report.substr(0, 80);
        EXPECT_EQ(std::get<std::string>(read), "cannot read the failed tests of earlier: " + message);
    }
}

// PowerShell 5's `>` writes UTF-16 with a byte-order mark; editors put a
// mark before UTF-8. Positions count from after the mark.
std::string utf16(std::string_view ascii_or_units, bool big_endian) {
    // The mark comes first, in the same byte order as the units after it, so the reader can tell
    // the order from the first two bytes.
    std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii_or_units) {
        // `@` gives D83D and `#` gives DE00, which together are U+1F600: 10000 + (3D << 10) + 200
        // in hexadecimal. Because the two characters are taken for this, a text passed in cannot
        // use them for themselves, in a numeric reference for example.
        const char high = c == '@' ? '\xD8' : c == '#' ? '\xDE' : '\0';  // '@' '#': a surrogate pair's halves
        const char low = c == '@' ? '\x3D' : c == '#' ? '\x00' : c;
        // The braces matter: they make a string of exactly these two bytes, and a zero high byte
        // is kept. Parentheses would ask for `high` copies of `low`.
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

TEST(rerun_source, reads_a_byte_order_mark_and_utf16) {
    const std::string json = "{ \"type\": \"test\", \"name\": \"b\", \"event\": \"failed\" }\r\n";
    const std::string junit = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                              "<testsuites><testcase name=\"b@#\"><failure/></testcase></testsuites>\r\n";
    struct row {
        std::string report;
        // Either the names to be found or the message without its shared beginning, so that
        // accepted and refused texts fit in one table.
        std::variant<names, std::string> read;
    };
    const std::string smiling_b = "b\xF0\x9F\x98\x80";
    // Columns count characters, not bytes: `<a><b></a>` is refused at 1:9 in UTF-16 as in UTF-8,
    // and the mark takes no column. In `<a @>` a first half lacks its second, in `<a #/>` a second
    // half lacks its first, and the single byte added after `<a/>` is half of a fifth unit, hence
    // 1:5.
    const row rows[] = {
        {"\xEF\xBB\xBF" + json, names{"b"}},
        {"\xEF\xBB\xBF<a><b></a>", "earlier: 1:9: end tag does not match <b>"},
        {utf16(json, false), names{"b"}},
        {utf16(json, true), names{"b"}},
        {utf16(junit, false), names{smiling_b}},
        {utf16(junit, true), names{smiling_b}},
        {utf16("\n<a @>", false), "earlier: 2:4: an unpaired UTF-16 surrogate"},
        {utf16("<a #/>", true), "earlier: 1:4: an unpaired UTF-16 surrogate"},
        {utf16("<a/>", false) + "<", "earlier: 1:5: UTF-16 that ends in half a unit"},
        {utf16("<a><b></a>", true), "earlier: 1:9: end tag does not match <b>"},
    };
    for (const auto& [report, expected] : rows) {
        auto read = failed_in(report);
        // A message where names were expected is reported with its text. Names where a message was
        // expected reach the comparison of the whole variants, which differ by their alternative,
        // so neither mix-up passes unnoticed.
        if (auto* message = std::get_if<std::string>(&read)) {
            if (auto* failure = std::get_if<std::string>(&expected))
                EXPECT_EQ(*message, "cannot read the failed tests of " + *failure);
            else
                ADD_FAILURE() << *message;
        } else {
            EXPECT_EQ(read, expected) << report;
        }
    }
}

// A reference to a character XML 1.0 has no place for (it would put a NUL
// or a non-character into a name) is refused where it starts; so are raw
// control characters and invalid UTF-8 in an attribute. Leading zeros are
// no reason to refuse.
TEST(rerun_source, reads_only_the_characters_xml_allows) {
    // What comes before the name is 28 characters long, 12 for `<testsuites>` and 16 up to the
    // opening quote, so the name starts at column 29. A change to this text has to be carried over
    // to name_column.
    const auto document = [](std::string_view name) {
        return "<testsuites><testcase name=\"" + std::string(name) + "\"><failure/></testcase></testsuites>";
    };
    constexpr std::size_t name_column = 29;
    // These stand at the edges of what is allowed: U+D7FF and U+E000 lie on either side of the
    // surrogates, U+FFFD is the last before the two non-characters, and 1114111 is U+10FFFF in
    // decimal.
    const std::pair<const char*, const char*> accepted[] = {
        {"&#0000000065;&#x0000000042;", "AB"},
        {"&#x9;&#xA;&#xD;&#x20;", "\t\n\r "},
        {"&#xD7FF;&#xE000;&#xFFFD;", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD"},
        {"&#x10000;&#x10FFFF;&#1114111;", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\xF4\x8F\xBF\xBF"},
        {"\xC3\xA9\t\xEF\xBF\xBD", "\xC3\xA9\t\xEF\xBF\xBD"},
    };
    for (const auto& [name, expected] : accepted) {
        const auto read = failed_in(document(name));
        ASSERT_TRUE(std::holds_alternative<names>(read)) << name << ": " << std::get<std::string>(read);
        EXPECT_EQ(std::get<names>(read), names{expected}) << name;
    }
    // Two of the large numbers would pass for `A` if the value were allowed to wrap: 4294967361 in
    // 32 bits, and hexadecimal 10000000000000041, which is 2^64 + 65, in 64 bits. Of the raw
    // bytes, C3 lacks its continuation byte, and ED A0 80 would encode the surrogate U+D800.
    const std::pair<const char*, const char*> refused[] = {
        {"&#0;", "a character reference to U+0000, which XML does not allow"},
        {"&#x0;", "a character reference to U+0000, which XML does not allow"},
        {"&#x1;", "a character reference to U+0001, which XML does not allow"},
        {"&#x1F;", "a character reference to U+001F, which XML does not allow"},
        {"&#xD800;", "a character reference to U+D800, which XML does not allow"},
        {"&#xDFFF;", "a character reference to U+DFFF, which XML does not allow"},
        {"&#xFFFE;", "a character reference to U+FFFE, which XML does not allow"},
        {"&#xFFFF;", "a character reference to U+FFFF, which XML does not allow"},
        {"&#x110000;", "a character reference beyond U+10FFFF"},
        {"&#99999999999999999999;", "a character reference beyond U+10FFFF"},
        {"&#4294967361;", "a character reference beyond U+10FFFF"},  // 2^32 + 'A'
        {"&#x10000000000000041;", "a character reference beyond U+10FFFF"},
        {"&#x;", "bad character reference"},
        {"&#65", "bad character reference"},
        {"&amp", "unterminated reference"},
        {"\x01", "a character XML does not allow"},
        {"\xEF\xBF\xBE", "a character XML does not allow"},
        {"\xEF\xBF\xBF", "a character XML does not allow"},
        {"\xC3(", "invalid UTF-8"},
        {"\xED\xA0\x80", "invalid UTF-8"},
    };
    for (const auto& [name, message] : refused) {
        const auto read = failed_in(document(name));
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << name;
        // References are placed just past their '&', as the other reference errors.
        const std::size_t column = name_column + (name[0] == '&' ? 1 : 0);
        EXPECT_EQ(std::get<std::string>(read),
                  "cannot read the failed tests of earlier: 1:" + std::to_string(column) + ": " + message)
            << name;
    }
}

// A nameless case that failed cannot be run again, and the document is
// refused with its place; one that did not fail says nothing of what to
// rerun and is passed over, whatever follows it.
TEST(rerun_source, refuses_only_a_nameless_case_that_failed) {
    // The first two cases have no name, and neither an empty one nor a skipped one counts as
    // failed, so reading goes on to `a`.
    const auto read = failed_in(
        "<testsuites><testcase/><testcase classname=\"x\"><skipped/></testcase>"
        "<testcase name=\"a\"><failure/></testcase><testcase name=\"b\"/></testsuites>");
    ASSERT_TRUE(std::holds_alternative<names>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<names>(read), names{"a"});
    // The position is that of the case's start tag, although the failure that makes the missing
    // name matter comes later. In the first text, two blanks and the 20 characters of the named
    // case put it at column 23.
    const std::pair<const char*, const char*> refused[] = {
        {"<testsuites>\n  <testcase name=\"a\"/><testcase><failure/></testcase></testsuites>", "2:23"},
        {"<testsuites><testcase time=\"1\"><system-out/><error/></testcase></testsuites>", "1:13"},
    };
    for (const auto& [report, position] : refused) {
        const auto refusal = failed_in(report);
        ASSERT_TRUE(std::holds_alternative<std::string>(refusal)) << report;
        EXPECT_EQ(std::get<std::string>(refusal),
                  std::string("cannot read the failed tests of earlier: ") + position + ": a test case without a name");
    }
}

}  // namespace

// Defined outside the unnamed namespace, as the class is declared at global scope. The stream is a
// temporary, so the file is closed and complete when the statement ends and can be read at once.
// Binary mode keeps line ends and sizes as given, and a second call replaces the earlier text.
void rerun_file::write(const std::string& text) {
    std::ofstream(report, std::ios::binary) << text;
}

// Reads from disk and so includes the checks made on the file itself, which failed_in passes by.
std::string rerun_file::refusal() {
    auto read = harness::read_failed_cases(report);
    if (auto* failure = std::get_if<harness::report_read_failure>(&read)) return failure->message;
    return "accepted";
}

namespace {

// The size is checked before anything is read: a sparse file far past the
// limit is refused at once, without the memory for it.
TEST_F(rerun_file, is_refused_past_its_size_limit) {
    const std::string too_large = "cannot read the failed tests of " + report.string() +
                                  ": larger than 64 MiB (67108864 bytes), the most a rerun file may hold";
    // resize_file needs a file that exists. It fills the added part with zero bytes, so at the
    // limit the content is a brace followed by zeros, which is no event and is refused at 1:1. The
    // two refusals tell which check was reached: 67108865 bytes fail by size, 67108864 by content.
    write("{");
    fs::resize_file(report, harness::rerun_file_limit + 1);
    EXPECT_EQ(refusal(), too_large);
    // At the limit it is read (and then found to be no event stream).
    fs::resize_file(report, harness::rerun_file_limit);
    EXPECT_EQ(refusal(), "cannot read the failed tests of " + report.string() + ": 1:1: not a JSON event");
}

// The macro's argument is the name that reports and listings show, and the descriptor passed to
// run_cases has `_case` added to it. `rerun_fails` is also spelled out in the report texts below,
// so a new name must be changed there too.
HARNESS_CASE(rerun_passes) {}
HARNESS_CASE(rerun_fails) {
    HARNESS_REQUIRE(false, "fails");
}

// A file that is not there gives an empty string, since the iterators of a stream that did not
// open are at the end from the start. A comparison with the expected text then fails instead of
// throwing.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A refused report stops the run before it makes anything, as a malformed
// variable does: the test runner finds the infrastructure failure and
// neither a premature exit nor an empty report.
TEST_F(rerun_file, refused_leaves_the_files_of_a_run_that_could_not_start) {
    const fs::path xml = dir.path() / "test.xml";
    const fs::path premature = dir.path() / "premature_exit";
    const fs::path infrastructure = dir.path() / "infrastructure_failure";
    const fs::path log = dir.path() / "log";
    // The map is taken by value because the three paths are added to it. insert keeps a key that
    // is there already, so a caller could set one of them itself.
    const auto run = [&](std::map<std::string, std::string> variables) {
        variables.insert({{"XML_OUTPUT_FILE", xml.string()},
                          {"TEST_PREMATURE_EXIT_FILE", premature.string()},
                          {"TEST_INFRASTRUCTURE_FAILURE_FILE", infrastructure.string()}});
        return harness_test::run_cases({&rerun_passes_case, &rerun_fails_case},
                                       {"--logfile", log.string()}, std::move(variables));
    };
    // Gives the names of the files that exist, so a failure shows which one was made. The
    // infrastructure file is not among them, since a refused run is expected to leave it.
    const auto files_left = [&] {
        std::string left;
        for (const auto& [name, path] : {std::pair{"xml", xml}, {"premature", premature}, {"log", log}})
            if (fs::exists(path)) left += std::string(name) + " ";
        return left;
    };
    // The known case comes first and sets the measure. If a malformed variable did not end this
    // way, the rows below would show nothing, so these checks assert and stop the test.
    const auto malformed = run({{"HARNESS_RETRIES", "x"}});
    ASSERT_EQ(malformed.status, 101);
    ASSERT_EQ(files_left(), "");

    const std::pair<std::string, std::string> reports[] = {
        {"<a><b></a>", "1:9: end tag does not match <b>"},
        {repeated("<a>", 100'000), "1:769: elements nested deeper than 256 levels"},
        {"<a x=\"&#0;\"/>", "1:8: a character reference to U+0000, which XML does not allow"},
    };
    for (const auto& [text, reason] : reports) {
        write(text);
        // An earlier run may have left this file, and what is read below must come from the run
        // that follows. Removing a file that is not there is no error.
        fs::remove(infrastructure);
        const auto refused = run({{"HARNESS_RERUN_FAILED", report.string()}});
        const std::string message = "cannot read the failed tests of " + report.string() + ": " + reason;
        EXPECT_EQ(refused.status, 101) << reason;
        EXPECT_EQ(refused.err, "error: " + message + "\n");
        // `running` starts the line that announces the cases, so without it the run stopped before
        // that point.
        EXPECT_EQ(refused.out.find("running"), std::string::npos) << refused.out;
        EXPECT_EQ(files_left(), "") << reason;
        // The file has a fixed first line and then the same message as standard error, without its
        // `error: `.
        EXPECT_EQ(read_file(infrastructure), "test harness configuration\n" + message + "\n") << reason;
    }
}

// A name far too long to read is cut in the warning that it is gone.
TEST_F(rerun_file, a_long_gone_name_is_shortened_in_its_warning) {
    const std::string name = repeated("n", 100'000);
    write("{ \"type\": \"test\", \"name\": \"rerun_fails\", \"event\": \"failed\" }\n"
          "{ \"type\": \"test\", \"name\": \"" + name + "\", \"event\": \"failed\" }\n");
    const auto result = harness_test::run_cases({&rerun_passes_case, &rerun_fails_case}, {},
                                                {{"HARNESS_RERUN_FAILED", report.string()}});
    // The missing name is only a warning. The status comes from `rerun_fails`, which is still in
    // the suite, is the one case run, and fails.
    EXPECT_EQ(result.status, 101);
    EXPECT_NE(result.out.find("running 1 test\n"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("warning: failed test `" + repeated("n", 256) + "...` is no longer in this suite; skipped\n"),
              std::string::npos)
        << result.err.substr(0, 400);
}

}  // namespace

namespace {

// A listing is the run that does not run: it names exactly the cases the
// run would, a file without failures leaving none, and says the same on
// standard error.
TEST_F(rerun_file, a_listing_lists_what_the_rerun_would_run) {
    // Both calls get the same report and variables and differ only in `--list`, so a difference on
    // standard error can come only from the listing. The checks inside use EXPECT, because ASSERT
    // returns without a value and this lambda has to return the two outputs.
    const auto listed_and_run = [&](const std::string& report_text) {
        write(report_text);
        const std::map<std::string, std::string> variables{{"HARNESS_RERUN_FAILED", report.string()}};
        const auto listing = harness_test::run_cases({&rerun_passes_case, &rerun_fails_case}, {"--list"}, variables);
        const auto run = harness_test::run_cases({&rerun_passes_case, &rerun_fails_case}, {}, variables);
        // Listing succeeds even where the run itself would fail, as with `rerun_fails`.
        EXPECT_EQ(listing.status, 0) << listing.err;
        EXPECT_EQ(listing.err, run.err);
        return std::pair{listing.out, run.out};
    };
    const auto [one_listed, one_run] =
        listed_and_run("{ \"type\": \"test\", \"name\": \"rerun_fails\", \"event\": \"failed\" }\n");
    EXPECT_EQ(one_listed, "rerun_fails: test\n\n1 test, 0 benchmarks\n");
    EXPECT_NE(one_run.find("running 1 test\n"), std::string::npos) << one_run;

    // The report is readable but its one event is `ok`. An empty set of failures has to mean no
    // cases, not the whole suite, in the listing and in the run alike.
    const auto [none_listed, none_run] =
        listed_and_run("{ \"type\": \"test\", \"name\": \"rerun_fails\", \"event\": \"ok\" }\n");
    EXPECT_EQ(none_listed, "0 tests, 0 benchmarks\n");
    EXPECT_NE(none_run.find("running 0 tests\n"), std::string::npos) << none_run;
}

}  // namespace
