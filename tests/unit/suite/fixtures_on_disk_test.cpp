// What the fixture operations leave on disk, and that their handles take it
// all away again.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "fixture_paths.hpp"
#include "harness/case_failure.hpp"
#include "harness/describe_error.hpp"
#include "handoff/same_file.hpp"
#include "harness/short_names.hpp"
#include "platform/self.hpp"
#include "platform/temp_dir.hpp"
#include "platform/text.hpp"
#include "suite_fixtures.hpp"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings as they are on disk. A file that cannot be opened records a
// failure and reads as empty, so the test goes on to its other checks.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The directory check comes first because is_empty throws on a missing path and is also true of a
// file of zero bytes.
bool is_empty_directory(const fs::path& path) {
    return fs::is_directory(path) && fs::is_empty(path);
}

TEST(sandbox_home, without_manifest_has_the_host_files_and_an_empty_plugins_directory) {
    // Declared outside the block so that the path outlives the handle, whose destruction is what
    // the last check looks at.
    fs::path where;
    {
        auto home = suite::make_sandbox_home();
        where = home.path();
        EXPECT_TRUE(is_empty_directory(where / ".claude" / "plugins"));
        EXPECT_EQ(read_file(where / ".claude" / "settings.json"), suite::settings_text(suite::tool_path()));
        EXPECT_EQ(read_file(where / ".claude" / "LIVE_AGENT_IDS.json"), suite::live_agent_ids_text);
        EXPECT_FALSE(fs::exists(where / ".zet"));
        // Asks whether both name the same directory instead of comparing text, as the root's
        // spelling may differ, for instance by a trailing separator.
        EXPECT_TRUE(handoff::is_same_file(where.parent_path(), platform::temporary_root()));
    }
    EXPECT_FALSE(fs::exists(where));
}

TEST(sandbox_home, writes_a_manifest_unchanged_and_rewrites_it_whole) {
    auto home = suite::make_sandbox_home("NOT JSON");
    const auto manifest = home.path() / ".claude" / "plugins" / "installed_plugins.json";
    EXPECT_EQ(read_file(manifest), "NOT JSON");
    // Shorter than the first text on purpose: overwriting 2 of the 8 bytes without truncating
    // would leave "{}T JSON".
    suite::write_manifest(home.path(), "{}");
    EXPECT_EQ(read_file(manifest), "{}");
}

TEST(listener_record, makes_an_empty_inbox_an_empty_ready_file_and_the_record) {
    auto home = suite::make_sandbox_home();
    const auto listener_dir = suite::make_listener_record(home.path(), "dup-bypass-test");
    EXPECT_EQ(listener_dir, home.path() / ".zet" / "kivery" / "dup-bypass-test");
    EXPECT_TRUE(is_empty_directory(listener_dir / "inbox"));
    // Also proves that the file exists, since file_size throws when it does not.
    EXPECT_EQ(fs::file_size(listener_dir / "ready"), 0u);
    EXPECT_EQ(read_file(listener_dir / "info.json"),
              suite::listener_record_text("dup-bypass-test", platform::current_process_id()));
}

TEST(copy_tool_into, replaces_a_file_of_the_tool_name) {
    auto dir = suite::make_temp_dir();
    const auto name = suite::tool_path().filename();
    { std::ofstream(dir.path() / name) << "an older copy, longer than the stand-in tool itself"; }
    // The stream that wrote the older file was a temporary, so it is flushed and closed before the
    // copy starts.
    const auto copy = suite::copy_tool_into(dir.path());
    EXPECT_EQ(copy, dir.path() / name);
    EXPECT_EQ(read_file(copy), read_file(suite::tool_path()));
}

TEST(copy_tool_into, failing_stops_the_case_with_its_context) {
    auto dir = suite::make_temp_dir();
    try {
        suite::copy_tool_into(dir.path() / "missing");
        FAIL() << "copying into a missing directory succeeded";
    } catch (const harness::case_failure& failure) {
        // Searching backwards from position 0 can match only at the start, so this checks a prefix
        // and leaves the rest of the message, the cause, free to vary.
        EXPECT_EQ(failure.message.rfind("failed to copy test binary: ", 0), 0u) << failure.message;
    }
}

// A path that is not text cannot stand in the JSON manifest: the case stops
// naming the cause and the remedy, not later with a misleading tool error.
TEST(manifest_naming, stops_the_case_for_an_install_dir_that_is_not_text) {
    const auto dir = platform::path_from_utf8("/tmp/.tmpAb12Cd");
    // For a path that is text, the checked function adds nothing to the plain one; they part only
    // on the invalid path below.
    EXPECT_EQ(suite::manifest_naming(dir), suite::manifest_text_for(dir));
    try {
        suite::manifest_naming(suite_test::path_with_invalid_text());
        FAIL() << "a manifest naming a path that is not text was written";
    } catch (const harness::case_failure& failure) {
        EXPECT_NE(failure.message.find("the path is not valid UTF-8"), std::string::npos) << failure.message;
        EXPECT_NE(failure.message.find("set TEST_TMPDIR"), std::string::npos) << failure.message;
    }
}

TEST(temp_dir, a_case_stopped_by_a_check_still_removes_its_directories) {
    fs::path home_path, install_path;
    try {
        auto home = suite::make_sandbox_home();
        auto install_dir = suite::make_temp_dir();
        // Copied out while the handles live, because both are gone by the time the catch block
        // runs.
        home_path = home.path();
        install_path = install_dir.path();
        suite::copy_tool_into(install_dir.path());
        // The throw unwinds the block, destroying the install directory's handle first and then
        // the home's, before the handler is entered.
        require(false, "stop here");
    } catch (const harness::case_failure& failure) {
        EXPECT_EQ(failure.message, "stop here");
    }
    // Guards the checks below: had the setup thrown before the paths were stored, an empty path
    // would not exist either and they would pass without proving any removal.
    EXPECT_FALSE(home_path.empty());
    EXPECT_FALSE(fs::exists(home_path));
    EXPECT_FALSE(fs::exists(install_path));
}

}  // namespace
