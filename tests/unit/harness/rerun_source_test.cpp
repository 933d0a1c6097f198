#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>

#include "rerun_source.hpp"

namespace {

using names = std::set<std::string>;

// What a report says failed, or the read failure's message.
std::variant<names, std::string> failed_in(const std::string& text) {
    auto read = harness::failed_cases_in(text, "earlier");
    if (auto* failure = std::get_if<harness::report_read_failure>(&read)) return failure->message;
    return std::get<names>(read);
}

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
        ASSERT_TRUE(std::holds_alternative<names>(read)) << what << ": " << std::get<std::string>(read);
        EXPECT_EQ(std::get<names>(read), failed) << what;
    }
}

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
        {"{ \"type\": \"test\", \"event\": \"failed\" }\n", "earlier: 1:1: a failed test without a name"},
        {"<a><b></a>", "earlier: 1:9: end tag does not match <b>"},
        {"<a x=\"&nbsp;\"/>", "earlier: 1:8: unknown entity"},
        {"<!DOCTYPE a><a/>", "earlier: 1:1: unsupported markup"},
        {"<a>&#xZZ;</a>", "earlier: 1:5: bad character reference"},
        {"<a x=\"1\" x=\"2\"/>", "earlier: 1:15: attribute given twice"},
        {"<a><b/>", "earlier: 1:8: unterminated element"},
        {"<a/><b/>", "earlier: 1:5: content after the root element"},
        {"<testsuites><testcase><failure/></testcase></testsuites>", "earlier: a test case without a name"},
    };
    for (const auto& [report, message] : rows) {
        const auto read = failed_in(report);
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << report;
        EXPECT_EQ(std::get<std::string>(read), "cannot read the failed tests of " + message) << report;
    }
}

TEST(rerun_source, names_the_file_it_cannot_read) {
    auto read = harness::read_failed_cases("/nonexistent/earlier.json");
    ASSERT_TRUE(std::holds_alternative<harness::report_read_failure>(read));
    EXPECT_NE(std::get<harness::report_read_failure>(read).message.find("/nonexistent/earlier.json"),
              std::string::npos);
}

}  // namespace
