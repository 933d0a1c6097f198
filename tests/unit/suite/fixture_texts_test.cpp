// The exact bytes the fixtures write: the tool reads these files, so a
// stray escape, byte-order mark or line break changes what it sees.

#include <string>

#include <gtest/gtest.h>

#include "fixture_paths.hpp"
#include "platform/text.hpp"
#include "suite_fixtures.hpp"

namespace {

const std::string replacement = "\xEF\xBF\xBD";

TEST(settings_text, writes_the_tool_path_with_forward_slashes_twice) {
    EXPECT_EQ(suite::settings_text(platform::path_from_utf8("C:\\b\\kiv.exe")),
              R"({"env":{"KIV":"C:/b/kiv.exe","LIVE":"C:/b/kiv.exe live"},"hooks":{}})");
    EXPECT_EQ(suite::settings_text(platform::path_from_utf8("/opt/kiv \"x\"/kiv")),
              R"({"env":{"KIV":"/opt/kiv "x"/kiv","LIVE":"/opt/kiv "x"/kiv live"},"hooks":{}})");
}

struct manifest_case {
    const char* label;
    std::filesystem::path install_dir;
    std::string install_path_text;  // as it must stand in the JSON
};

class manifest_text_test : public testing::TestWithParam<manifest_case> {};

TEST_P(manifest_text_test, names_the_install_dir_as_a_json_string) {
    EXPECT_EQ(suite::manifest_text_for(GetParam().install_dir),
              R"({"version":2,"plugins":{"zet@hadrel":[{"installPath":")" + GetParam().install_path_text +
                  R"(","version":"test-bin-b","scope":"user"}]}})");
}

INSTANTIATE_TEST_SUITE_P(
    paths, manifest_text_test,
    testing::Values(manifest_case{"plain", platform::path_from_utf8("/tmp/.tmpAb12Cd"), "/tmp/.tmpAb12Cd"},
                    manifest_case{"backslashes", platform::path_from_utf8("C:\\T\\.tmpAb12Cd"),
                                  "C:\\\\T\\\\.tmpAb12Cd"},
                    // A name may hold what JSON must escape; the tool must still read it.
                    manifest_case{"quote_and_control_escaped", platform::path_from_utf8("/a \"q\"\t/\xC3\xA9"),
                                  "/a \\\"q\\\"\\u0009/\xC3\xA9"},
                    manifest_case{"invalid_text", suite_test::path_with_invalid_text(),
                                  suite_test::path_with_invalid_text_as_json(replacement)}),
    [](const testing::TestParamInfo<manifest_case>& info) { return std::string(info.param.label); });

TEST(listener_record_text, holds_the_id_unchanged_and_the_pid_unquoted) {
    EXPECT_EQ(suite::listener_record_text("inbox-preserve-test", 4242),
              R"({"kiv_id":"inbox-preserve-test","started":"2026-04-19T00:00:00Z","mode":"listen","pid":4242,)"
              R"("session_id":"test","state":"listener"})");
}

TEST(live_agent_ids_text, is_the_fixed_25_bytes) {
    EXPECT_EQ(suite::live_agent_ids_text, R"({"ids":[],"last_used":""})");
    EXPECT_EQ(suite::live_agent_ids_text.size(), 25u);
}

// The cases judge streams through this conversion; the platform's own tests
// hold the full table, this is the standard's worked example.
TEST(lossy_text, replaces_each_maximal_invalid_subpart_once) {
    EXPECT_EQ(platform::lossy_utf8("\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"),
              "a" + replacement + replacement + replacement + "b" + replacement + "c" + replacement + replacement +
                  "d");
    EXPECT_EQ(platform::lossy_utf8("kiv: \xE2\x80\x94 ok"), "kiv: \xE2\x80\x94 ok");
}

}  // namespace
