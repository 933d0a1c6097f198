// handoff_integration: checks the handoff behaviour of the kiv tool from the
// outside, and two functions of its handoff library from the inside.
//
// Sections: registry, fixtures, invocation, library cases, scenarios.

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "handoff/install_path.hpp"
#include "handoff/same_file.hpp"
#include "harness/case.hpp"
#include "harness/describe_error.hpp"
#include "harness/diagnostic.hpp"
#include "harness/main.hpp"
#include "platform/file_copy.hpp"
#include "platform/process.hpp"
#include "platform/self.hpp"
#include "platform/temp_dir.hpp"
#include "platform/text.hpp"
#include "suite_fixtures.hpp"

// Last: it defines the check macros.
#include "harness/short_names.hpp"

namespace fs = std::filesystem;

// ---------------------------------------------------------------- registry

extern const harness::case_descriptor chain_root_still_uses_stdio_relay_case;
extern const harness::case_descriptor extract_from_missing_plugin_case;
extern const harness::case_descriptor extract_from_valid_manifest_case;
extern const harness::case_descriptor handoff_child_defers_via_sentinel_exit_code_case;
extern const harness::case_descriptor handoff_child_does_not_wipe_inbox_case;
extern const harness::case_descriptor handoff_child_env_bypasses_duplicate_guard_case;
extern const harness::case_descriptor handoff_none_when_installpath_has_no_binary_case;
extern const harness::case_descriptor handoff_none_when_installpath_points_to_same_binary_case;
extern const harness::case_descriptor handoff_none_when_manifest_malformed_passes_through_case;
extern const harness::case_descriptor handoff_none_when_manifest_missing_passes_through_case;
extern const harness::case_descriptor handoff_none_when_zet_hadrel_missing_case;
extern const harness::case_descriptor is_same_file_literal_path_equality_case;
extern const harness::case_descriptor is_same_file_nonexistent_pair_returns_false_case;
extern const harness::case_descriptor trampoline_forwards_to_new_binary_case;
extern const harness::case_descriptor trampoline_guard_breaks_infinite_loop_case;
extern const harness::case_descriptor under_wrapper_env_causes_exit_2_and_defer_tag_case;
extern const harness::case_descriptor under_wrapper_env_without_handoff_polls_normally_case;

namespace suite {

// Holds pointers to the descriptors declared above, whose cases are defined further down. A new
// case needs its declaration, its entry here and a matching case_count: too many entries do not
// compile, and too few leave null pointers at the end. The tests in tests/faults also expect this
// number of reported cases.
const std::array<const harness::case_descriptor*, case_count> case_table = {
    &chain_root_still_uses_stdio_relay_case,
    &extract_from_missing_plugin_case,
    &extract_from_valid_manifest_case,
    &handoff_child_defers_via_sentinel_exit_code_case,
    &handoff_child_does_not_wipe_inbox_case,
    &handoff_child_env_bypasses_duplicate_guard_case,
    &handoff_none_when_installpath_has_no_binary_case,
    &handoff_none_when_installpath_points_to_same_binary_case,
    &handoff_none_when_manifest_malformed_passes_through_case,
    &handoff_none_when_manifest_missing_passes_through_case,
    &handoff_none_when_zet_hadrel_missing_case,
    &is_same_file_literal_path_equality_case,
    &is_same_file_nonexistent_pair_returns_false_case,
    &trampoline_forwards_to_new_binary_case,
    &trampoline_guard_breaks_infinite_loop_case,
    &under_wrapper_env_causes_exit_2_and_defer_tag_case,
    &under_wrapper_env_without_handoff_polls_normally_case,
};

}  // namespace suite

// The suite's own unit tests link this file without its entry, so that
// their test runner's entry is the only one.
#ifndef HANDOFF_SUITE_WITHOUT_ENTRY
int main(int argc, char** argv) {
    // The exit code of a failed run has to come from within this call, since main itself returns
    // only 0.
    harness::test_main_static(suite::case_table, argc, argv);
    return 0;
}
#endif

// ---------------------------------------------------------------- fixtures

namespace suite {

// The configured text is either used as it stands or taken relative to the suite's own executable.
// In the second form "kiv" beside a suite in /b gives /b/kiv, whatever the working directory is.
fs::path tool_path() {
    const auto text = platform::path_from_utf8(tool_path_text);
    if (!tool_path_is_beside_suite) return text;
    return platform::current_executable_path().parent_path() / text;
}

namespace {

// A whole file, truncated first. Throws std::system_error.
void write_file(const fs::path& path, std::string_view bytes) {
    // Binary mode keeps the bytes as given, without line end translation on Windows.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing by hand flushes the buffer while a failure can still be seen; the destructor would
    // swallow it.
    if (out) out.close();
    // The streams report no reason; errno still holds the one of the failed
    // open or write.
    if (!out) throw std::system_error(errno, std::generic_category(), "cannot write " + path.string());
}

// An error while looking, such as a directory that may not be read, counts as "not there" instead
// of throwing.
bool file_exists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// A bare name such as "kiv" has no parent and gives nothing, so callers wrap the result in
// must_be_present, which turns that into a failure of the case.
std::optional<fs::path> parent_of(const fs::path& path) {
    if (!path.has_parent_path()) return std::nullopt;
    return path.parent_path();
}

// Gives nothing for a path that ends in a separator, such as "dir/", as no file name follows it.
std::optional<fs::path> last_component_of(const fs::path& path) {
    if (!path.has_filename()) return std::nullopt;
    return path.filename();
}

}  // namespace

// Forward slashes keep a Windows path free of backslashes, which JSON would read as escapes:
// C:\t\kiv.exe is written as C:/t/kiv.exe. KIV holds the path alone, LIVE the same path followed
// by " live".
std::string settings_text(const fs::path& tool) {
    auto forward = platform::lossy_path_text(tool);
    std::replace(forward.begin(), forward.end(), '\\', '/');
    return R"({"env":{"KIV":")" + forward + R"(","LIVE":")" + forward + R"( live"},"hooks":{}})";
}

namespace {

// The path is a JSON string in the manifest, so it gets JSON's escapes: a
// backslash doubled, and a double quote or a control character (legal in
// a file name) escaped too, or the tool would read a broken manifest.
std::string json_string_content(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '"':
                escaped += "\\\"";
                break;
            default:
                // The cast is needed where char is signed: a byte of a multi-byte UTF-8 character
                // would be negative there and pass for a control character.
                if (static_cast<unsigned char>(c) < 0x20) {
                    constexpr char hex[] = "0123456789abcdef";
                    escaped += "\\u00";
                    escaped += hex[(c >> 4) & 0xF];
                    escaped += hex[c & 0xF];
                } else {
                    // Bytes from 0x80 up also pass unchanged, so UTF-8 text stays UTF-8 in the
                    // manifest.
                    escaped += c;
                }
        }
    }
    return escaped;
}

}  // namespace

// Converts the path with possible loss and does not report it. Cases should go through
// manifest_naming, which first makes sure that the text still names the same directory.
std::string manifest_text_for(const fs::path& install_dir) {
    return R"({"version":2,"plugins":{"zet@hadrel":[{"installPath":")" +
           json_string_content(platform::lossy_path_text(install_dir)) +
           R"(","version":"test-bin-b","scope":"user"}]}})";
}

// The checked way to a manifest for a real directory. A path that loses bytes on its way into text
// would name some other directory, and the tool would then find no copy there; the case would
// fail, or even pass, for the wrong reason.
std::string manifest_naming(const fs::path& install_dir) {
    // A round trip shows the loss: bytes that are not valid UTF-8 are replaced in the text, so the
    // path made from it differs from the original.
    const bool valid_text = platform::path_from_utf8(platform::lossy_path_text(install_dir)) == install_dir;
    require(valid_text,
            "cannot write the install directory {} into the plugin manifest: the path is not valid UTF-8, and "
            "JSON holds only text. The temporary root is {}; set TEST_TMPDIR (or the system's temporary "
            "directory variable: TMPDIR, or TMP on Windows) to a directory whose path is valid UTF-8.",
            platform::lossy_path_text(install_dir), platform::lossy_path_text(platform::temporary_root()));
    return manifest_text_for(install_dir);
}

// The id goes into the JSON without escapes, so it must hold no quotes, backslashes or control
// characters. The pid is written as a number, not as a string.
std::string listener_record_text(std::string_view listener_id, std::uint32_t pid) {
    return R"({"kiv_id":")" + std::string(listener_id) +
           R"(","started":"2026-04-19T00:00:00Z","mode":"listen","pid":)" + std::to_string(pid) +
           R"(,"session_id":"test","state":"listener"})";
}

namespace {
// Shared by make_sandbox_home and write_manifest, so that both write the same file.
fs::path manifest_path(const fs::path& home) {
    return home / ".claude" / "plugins" / "installed_plugins.json";
}
}  // namespace

// The caller must keep the returned object for as long as the tool or the case uses the directory.
platform::temp_dir make_temp_dir() {
    return must_succeed(platform::temp_dir::create());
}

// Builds a home that holds what the tool is given to read: settings, live agent ids and, if a text
// is passed, the plugin manifest. Without a text the manifest file is missing altogether, which is
// a scenario of its own and differs from a file with unusable content.
platform::temp_dir make_sandbox_home(std::optional<std::string_view> manifest_text) {
    auto home = make_temp_dir();
    // Comes first because opening a file for writing does not create its directories. This also
    // creates .claude, where the two later files go.
    must_succeed(fs::create_directories(home.path() / ".claude" / "plugins"));
    if (manifest_text) must_succeed(write_file(manifest_path(home.path()), *manifest_text));
    must_succeed(write_file(home.path() / ".claude" / "settings.json", settings_text(tool_path())));
    must_succeed(write_file(home.path() / ".claude" / "LIVE_AGENT_IDS.json", live_agent_ids_text));
    return home;
}

// Adds or replaces the manifest in a finished home. Cases need this when the manifest names a
// directory that is chosen only after the home exists.
void write_manifest(const fs::path& home, std::string_view manifest_text) {
    must_succeed(write_file(manifest_path(home), manifest_text));
}

// The copy keeps the tool's file name, so that a manifest naming `dir` leads to a binary of the
// expected name. It is a file of its own, so it does not count as the running executable.
fs::path copy_tool_into(const fs::path& dir) {
    const auto tool = tool_path();
    const auto copy = dir / must_be_present(last_component_of(tool));
    must_succeed_with("failed to copy test binary", platform::copy_file(tool, copy));
    return copy;
}

// Lays out a listener as the tool would find it under ZET_HOME, which tool_command sets to the
// same .zet directory. The returned path lets a case put messages into the inbox and look for them
// after the run.
fs::path make_listener_record(const fs::path& home, std::string_view listener_id) {
    const auto listener_dir = home / ".zet" / "kivery" / platform::path_from_utf8(listener_id);
    // Creates the listener's own directory along with its inbox, so the two writes below have a
    // place to go.
    must_succeed(fs::create_directories(listener_dir / "inbox"));
    must_succeed(write_file(listener_dir / "ready", ""));
    // The record carries the suite's own pid. That process is certain to be alive while the tool
    // runs, so the record describes a listener that still exists.
    must_succeed(
        write_file(listener_dir / "info.json", listener_record_text(listener_id, platform::current_process_id())));
    return listener_dir;
}

}  // namespace suite

// -------------------------------------------------------------- invocation

namespace suite {
namespace {

using run_result = platform::process_result;

// Runs the cases leave unbounded still must not hang the suite. A correct
// tool ends within a second or two, so reaching this is a fault of the tool.
constexpr std::chrono::seconds generous_limit{60};

// A run stopped at the generous limit; its description names the run, the
// limit and what the tool wrote until then.
class run_not_finished : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Points the tool at the sandbox instead of the user's real home. HOME and USERPROFILE are both
// set, so the result does not depend on which of them the platform goes by.
platform::process_command tool_command(const fs::path& home) {
    platform::process_command command;
    command.program = tool_path();
    // Paths as the platform holds them, not as text: a home under a
    // directory whose name is not valid text must still be found.
    command.environment_overrides = {
        {"HOME", home},
        {"USERPROFILE", home},
        {"ZET_HOME", home / ".zet"},
    };
    return command;
}

// Appends to what is there, in the order given. The program's name is not among the arguments.
void add_arguments(platform::process_command& command, std::initializer_list<std::string_view> arguments) {
    for (const auto argument : arguments) command.arguments.emplace_back(argument);
}

// Overrides are applied in order, so a later one of the same name wins.
void set_environment(platform::process_command& command, std::string_view name, std::string_view value) {
    command.environment_overrides.emplace_back(name, value);
}

// The tool may write bytes that are not valid text; the checks and their messages work on this
// converted form.
std::string lossy_text(std::string_view bytes) {
    return platform::lossy_utf8(bytes);
}

// A run that ended without a code gives -1, which equals none of the codes 0, 1, 2 and 42 that the
// cases require.
int code(const run_result& result) {
    return result.exit_code.value_or(-1);
}

// A plain, case-sensitive substring search. "HANDOFF:" is therefore found in "HANDOFF: trampoline
// ->" too, but not in "HANDOFF_DEFER:", where an underscore follows the word.
bool contains(std::string_view text, std::string_view marker) {
    return text.find(marker) != std::string_view::npos;
}

// Names the run in messages. The fixed "kiv" stands in for the full program path, so the text is
// the same on each machine; the "hangs" row of the fault tests relies on "kiv whoami".
std::string command_line_text(const platform::process_command& command) {
    std::string text = "kiv";
    for (const auto& argument : command.arguments) text += " " + argument;
    return text;
}

// The two kinds of limit end differently. A command with its own limit gets its result back even
// when it was stopped, and the case judges it. Any other command gets the generous limit, and
// reaching that throws, so the case fails with the output so far.
run_result run(const platform::process_command& command) {
    if (command.time_limit) return platform::run_captured(command);

    // A copy, because the caller's command is const and must not gain a limit.
    auto bounded = command;
    bounded.time_limit = generous_limit;
    auto result = platform::run_captured(bounded);
    if (!result.timed_out) return result;
    // must_succeed_with puts its own words in front, so the report reads "failed to run kiv
    // whoami: kiv whoami did not end within 60 seconds ...".
    throw run_not_finished(
        harness::fill("{} did not end within {} seconds and was stopped; stdout so far: '{}'; stderr so far: '{}'",
                      command_line_text(command), generous_limit.count(), lossy_text(result.standard_output),
                      lossy_text(result.standard_error)));
}

// The common run of the pass-through cases. They differ only in the manifest they prepare.
run_result run_list(const fs::path& home) {
    auto command = tool_command(home);
    add_arguments(command, {"list"});
    return must_succeed_with("failed to run kiv list", run(command));
}

}  // namespace
}  // namespace suite

using namespace suite;

// ----------------------------------------------------------- library cases

HARNESS_CASE(extract_from_valid_manifest) {
    const auto document = must_succeed(nlohmann::json::parse(
        R"({"version":2,"plugins":{"zet@hadrel":[{"installPath":"/path/to/zet","version":"1.8.5"}]}})"));
    // The path comes back exactly as written. It need not exist, as only the document is
    // consulted, and the version beside it plays no part.
    require_equal(handoff::extract_install_path(document), std::optional<std::string_view>("/path/to/zet"));
}

HARNESS_CASE(extract_from_missing_plugin) {
    const auto document =
        must_succeed(nlohmann::json::parse(R"({"version":2,"plugins":{"other@mp":[{"installPath":"/x"}]}})"));
    // A manifest with other plugins is valid; the missing entry gives an empty result and not an
    // error.
    require_equal(handoff::extract_install_path(document), std::optional<std::string_view>());
}

HARNESS_CASE(is_same_file_literal_path_equality) {
    // This file need not exist, so equal paths must be enough for a yes without asking the file
    // system.
    const auto p = platform::path_from_utf8("/some/path/kiv.exe");
    require(handoff::is_same_file(p, p));
}

HARNESS_CASE(is_same_file_nonexistent_pair_returns_false) {
    const auto a = platform::path_from_utf8("/nonexistent/a/kiv.exe");
    const auto b = platform::path_from_utf8("/nonexistent/b/kiv.exe");
    // Both paths end in the same file name, which must not be enough. With no files to compare,
    // the answer has to be a plain false and not an exception.
    require(!handoff::is_same_file(a, b));
}

// --------------------------------------------------------------- scenarios

// Pass-through: whenever the manifest offers no other copy, `list` runs
// as usual and nothing is forwarded.

HARNESS_CASE(handoff_none_when_manifest_missing_passes_through) {
    // Called without a text, so the home has a plugins directory but no manifest in it.
    const auto home = make_sandbox_home();
    const auto result = run_list(home.path());
    const auto stderr_text = lossy_text(result.standard_error);
    require_equal(code(result), 0);
    require(!contains(stderr_text, "trampoline"), "no trampoline output expected with missing manifest, got: {}",
            stderr_text);
    require(!contains(stderr_text, "HANDOFF:"), "no HANDOFF marker expected with missing manifest, got: {}",
            stderr_text);
    // The other checks only require that something is absent, which a silent tool would satisfy
    // too. The hint proves that `list` really did its work.
    require(contains(stderr_text, "No online listeners. Pass --all to include offline."),
            "expected LIST-05 hint in stderr, got: {}", stderr_text);
}

HARNESS_CASE(handoff_none_when_manifest_malformed_passes_through) {
    // The file exists but cannot be parsed; the tool must treat this like a missing manifest and
    // not fail.
    const auto home = make_sandbox_home("NOT JSON");
    const auto result = run_list(home.path());
    const auto stderr_text = lossy_text(result.standard_error);
    require_equal(code(result), 0);
    require(!contains(stderr_text, "trampoline"), "malformed manifest must not produce trampoline output, got: {}",
            stderr_text);
    require(!contains(stderr_text, "HANDOFF:"), "no HANDOFF marker expected with malformed manifest, got: {}",
            stderr_text);
}

HARNESS_CASE(handoff_none_when_zet_hadrel_missing) {
    // The same document as in extract_from_missing_plugin, this time read by the whole tool. The
    // directory /x must never matter, since it belongs to another plugin.
    const auto home = make_sandbox_home(R"({"version":2,"plugins":{"other@mp":[{"installPath":"/x"}]}})");
    const auto result = run_list(home.path());
    const auto stderr_text = lossy_text(result.standard_error);
    require_equal(code(result), 0);
    require(!contains(stderr_text, "HANDOFF:"), "no HANDOFF marker expected with missing zet@hadrel, got: {}",
            stderr_text);
}

HARNESS_CASE(handoff_none_when_installpath_has_no_binary) {
    // The home comes first and the manifest later, because the install directory lies inside the
    // home and its path is not known before.
    const auto home = make_sandbox_home();
    const auto empty_install_dir = home.path() / "empty_install_dir";
    // The directory must really exist, so that the missing binary is the only thing that keeps the
    // tool from forwarding.
    must_succeed(fs::create_directories(empty_install_dir));
    write_manifest(home.path(), manifest_naming(empty_install_dir));
    const auto result = run_list(home.path());
    const auto stderr_text = lossy_text(result.standard_error);
    require_equal(code(result), 0);
    require(!contains(stderr_text, "HANDOFF:"), "no HANDOFF marker expected when installPath has no kiv.exe, got: {}",
            stderr_text);
}

// Trampoline: a manifest naming another copy makes the tool forward to it,
// unless the guard says a forward already happened.

HARNESS_CASE(trampoline_forwards_to_new_binary) {
    auto home = make_sandbox_home();
    auto install_dir = make_temp_dir();
    // A real, working copy, so the forward can go through and not merely be announced.
    const auto binary_b = copy_tool_into(install_dir.path());
    write_manifest(home.path(), manifest_naming(install_dir.path()));
    auto command = tool_command(home.path());
    add_arguments(command, {"whoami"});
    const auto result = must_succeed_with("failed to run kiv whoami", run(command));
    const int exit_code = code(result);
    const auto stderr_text = lossy_text(result.standard_error);
    const auto stdout_text = lossy_text(result.standard_output);
    // Checked first, because without this marker the checks below would say nothing about a
    // forward.
    require(contains(stderr_text, "HANDOFF: trampoline ->"),
            "expected 'HANDOFF: trampoline ->' marker proving exec happened; got stderr='{}' stdout='{}'", stderr_text,
            stdout_text);
    const auto binary_b_dir = platform::lossy_path_text(must_be_present(parent_of(binary_b)));
    const auto binary_b_name = platform::lossy_path_text(must_be_present(last_component_of(binary_b)));
    // Either form is enough: the copy's file name or the directory it lies in.
    require(contains(stderr_text, binary_b_name) || contains(stderr_text, binary_b_dir),
            "HANDOFF marker should reference binary_b's path; got stderr='{}'", stderr_text);
    // The marker alone shows only that a forward was announced; these two checks rule out that
    // starting the copy failed afterwards.
    require(!contains(stderr_text, "trampoline exec failed"), "trampoline should succeed, stderr: {}", stderr_text);
    require(!contains(stderr_text, "trampoline spawn failed"), "trampoline should succeed, stderr: {}", stderr_text);
    // The case judges the forward and not the answer of `whoami`, so success and plain failure are
    // both accepted. A run without an exit code gives -1 and fails here.
    require(exit_code == 0 || exit_code == 1, "exit code {} unexpected; stderr: {}; stdout: {}", exit_code, stderr_text,
            stdout_text);
    // Comes after the run, because the copy that the tool forwards to lies in this directory.
    install_dir.release();
}

// Uses the setup of trampoline_forwards_to_new_binary, where the tool does forward. The guard
// variable is what must make the difference here.
HARNESS_CASE(trampoline_guard_breaks_infinite_loop) {
    auto home = make_sandbox_home();
    auto install_dir = make_temp_dir();
    copy_tool_into(install_dir.path());
    write_manifest(home.path(), manifest_naming(install_dir.path()));
    auto command = tool_command(home.path());
    set_environment(command, "ZET_TRAMPOLINE_GUARD", "1");
    add_arguments(command, {"--help"});
    const auto result = must_succeed_with("failed to run kiv --help", run(command));
    const auto stdout_text = lossy_text(result.standard_output);
    const auto stderr_text = lossy_text(result.standard_error);
    // The banner may come on either stream.
    const auto combined = stdout_text + "\n" + stderr_text;
    require_equal(code(result), 0);
    require(contains(combined, "Didirer kiv messaging"), "expected help banner, got stdout='{}' stderr='{}'",
            stdout_text, stderr_text);
    // Checked on stderr alone, where the forwarding case finds the marker.
    require(!contains(stderr_text, "HANDOFF: trampoline ->"),
            "HANDOFF marker must not appear when guard is set, got stderr: {}", stderr_text);
    // Wider than the check before it: a guarded run must not even mention the trampoline, so
    // "trampoline skipped" would fail here.
    require(!contains(stderr_text, "trampoline"), "trampoline should be guarded, got stderr: {}", stderr_text);
    install_dir.release();
}

// Handoff children keep the state they inherit from the listener they
// replace, and defer rather than relay when a further target exists.

HARNESS_CASE(handoff_child_env_bypasses_duplicate_guard) {
    // Control: the same setup without the flag proves the guard is active.
    auto home_a = make_sandbox_home();
    // The record names a living process, so the poll below asks for an id that is already taken.
    make_listener_record(home_a.path(), "dup-bypass-test");
    auto control = tool_command(home_a.path());
    add_arguments(control, {"poll", "dup-bypass-test", "listen", "--once", "--pulse-interval", "2"});
    const auto control_result = must_succeed_with("failed to run control kiv poll", run(control));
    const auto control_stderr = lossy_text(control_result.standard_error);
    require(contains(control_stderr, "DUPLICATE:"), "control run must emit DUPLICATE (validates guard works); got: {}",
            control_stderr);
    // Code and marker are both required, so that the absence of either in the second half means
    // something.
    require_equal(code(control_result), 1, "control run must exit 1 on DUPLICATE");

    // A fresh home with an equal record, so that nothing the control run left behind can influence
    // the second run.
    auto home_b = make_sandbox_home();
    make_listener_record(home_b.path(), "dup-bypass-test");
    auto fix = tool_command(home_b.path());
    // The only difference from the control run.
    set_environment(fix, "KIV_HANDOFF_CHILD", "1");
    add_arguments(fix, {"poll", "dup-bypass-test", "listen", "--once", "--pulse-interval", "2"});
    const auto fix_result = must_succeed_with("failed to run fix kiv poll", run(fix));
    const auto fix_stderr = lossy_text(fix_result.standard_error);
    require(!contains(fix_stderr, "DUPLICATE:"), "with KIV_HANDOFF_CHILD=1, DUPLICATE must NOT appear; got: {}",
            fix_stderr);
    // Rules out the duplicate refusal and leaves open which other code the poll ends with.
    require_not_equal(code(fix_result), 1, "with bypass, exit must not be 1 (DUPLICATE); got code={} stderr={}",
                      code(fix_result), fix_stderr);
    home_b.release();
    home_a.release();
}

HARNESS_CASE(handoff_child_does_not_wipe_inbox) {
    const auto home = make_sandbox_home();
    const auto listener_dir = make_listener_record(home.path(), "inbox-preserve-test");
    // Two messages, so that the loss of a single one is noticed as well.
    must_succeed(write_file(listener_dir / "inbox" / "foo.msg", "hello from foo"));
    must_succeed(write_file(listener_dir / "inbox" / "bar.msg", "hello from bar"));
    auto command = tool_command(home.path());
    set_environment(command, "KIV_HANDOFF_CHILD", "1");
    add_arguments(command, {"poll", "inbox-preserve-test", "listen", "--once", "--pulse-interval", "2"});
    const auto result = must_succeed_with("failed to run kiv poll", run(command));
    const auto stderr_text = lossy_text(result.standard_error);
    // Code 1 is the duplicate refusal. A tool that gave up there would leave the inbox alone
    // anyway, and the messages' survival would prove nothing.
    require_not_equal(code(result), 1, "exit code must not be 1 — bypass may have failed; stderr: {}", stderr_text);
    // Looks only for the file's presence after the tool has ended; the content is not compared.
    require(file_exists(listener_dir / "inbox" / "foo.msg"),
            "inbox/foo.msg must survive handoff child spawn (no --setup in argv)");
    require(file_exists(listener_dir / "inbox" / "bar.msg"),
            "inbox/bar.msg must survive handoff child spawn (no --setup in argv)");
}

// Under a wrapper, a pending handoff is left to the wrapper (exit 2).

HARNESS_CASE(under_wrapper_env_causes_exit_2_and_defer_tag) {
    constexpr std::string_view listener_id = "under-wrap-defer-test";
    // Made before the home here, so the manifest text is ready when the home is built and no later
    // write is needed.
    auto install_dir = make_temp_dir();
    copy_tool_into(install_dir.path());
    const auto manifest_text = manifest_naming(install_dir.path());
    auto home = make_sandbox_home(manifest_text);
    auto command = tool_command(home.path());
    set_environment(command, "KIV_UNDER_WRAPPER", "1");
    // Keeps the tool from forwarding at its start, so that the poll itself runs and finds the
    // other copy while under the wrapper.
    set_environment(command, "ZET_TRAMPOLINE_GUARD", "1");
    add_arguments(command, {"poll", listener_id, "listen", "--once", "--psyche", "--pulse-interval", "5"});
    const auto result = must_succeed_with("failed to run kiv poll", run(command));
    const auto stderr_text = lossy_text(result.standard_error);
    const auto stdout_text = lossy_text(result.standard_output);
    // The wrapper's code is 2; a handoff child defers with 42 instead, as
    // handoff_child_defers_via_sentinel_exit_code checks.
    require_equal(code(result), 2, "exit code must be 2 for HANDOFF_DEFER; stderr='{}' stdout='{}'", stderr_text,
                  stdout_text);
    const auto defer_tag = "HANDOFF_DEFER:" + std::string(listener_id);
    require(contains(stderr_text, defer_tag), "stderr must contain '{}'; got: {}", defer_tag, stderr_text);
    // The id directly after "HANDOFF:" sets the relay marker apart. The expected
    // "HANDOFF_DEFER:under-wrap-defer-test" does not contain it, so the two checks cannot clash.
    const auto relay_marker = "HANDOFF:" + std::string(listener_id) + " target=";
    require(!contains(stderr_text, relay_marker), "stderr must NOT contain stdio-relay 'HANDOFF:{} target='; got: {}",
            std::string(listener_id), stderr_text);
    install_dir.release();
}

// The counterpart of the case above: the wrapper variable is set, but the home has no manifest, so
// nothing can be pending. This shows that the variable alone does not cause a deferral.
HARNESS_CASE(under_wrapper_env_without_handoff_polls_normally) {
    const auto home = make_sandbox_home();
    auto command = tool_command(home.path());
    set_environment(command, "KIV_UNDER_WRAPPER", "1");
    add_arguments(command,
                  {"poll", "under-wrap-no-handoff-test", "listen", "--once", "--psyche", "--pulse-interval", "2"});
    const auto result = must_succeed_with("failed to run kiv poll", run(command));
    const auto stderr_text = lossy_text(result.standard_error);
    const auto stdout_text = lossy_text(result.standard_output);
    // Together with the marker on stdout this shows that the poll ended on its pulse, in the
    // ordinary way.
    require_equal(code(result), 0, "without handoff, poll must exit 0 on PULSE_TRIGGER; stderr='{}' stdout='{}'",
                  stderr_text, stdout_text);
    require(contains(stdout_text, "PULSE_TRIGGER"), "stdout must contain PULSE_TRIGGER; got: {}", stdout_text);
    require(!contains(stderr_text, "HANDOFF_DEFER:"),
            "stderr must NOT contain HANDOFF_DEFER when no handoff is pending; got: {}", stderr_text);
}

// The target is the very executable that runs: forwarding to it would loop.
HARNESS_CASE(handoff_none_when_installpath_points_to_same_binary) {
    const auto home = make_sandbox_home();
    const auto tool = tool_path();
    const auto tool_dir = must_be_present(parent_of(tool));
    // Makes sure of the premise. Without a binary in that directory this would only repeat
    // handoff_none_when_installpath_has_no_binary, and pass without testing the comparison.
    require(file_exists(tool_dir / must_be_present(last_component_of(tool))),
            "expected kiv.exe in install_dir for this test");
    // Names the tool's own directory, so the copy found there is the running executable.
    write_manifest(home.path(), manifest_naming(tool_dir));
    const auto result = run_list(home.path());
    const auto stderr_text = lossy_text(result.standard_error);
    require_equal(code(result), 0);
    require(!contains(stderr_text, "HANDOFF: trampoline ->"),
            "HANDOFF marker must not appear when target == current_exe, got: {}", stderr_text);
}

// Combines a listener record, a manifest that names another copy and the child flag. The tool must
// get past the duplicate check, notice the further target and hand the decision back through its
// exit code and the bubble tag, without starting a relay.
HARNESS_CASE(handoff_child_defers_via_sentinel_exit_code) {
    constexpr std::string_view listener_id = "fix-d-defer-test";
    auto install_dir = make_temp_dir();
    copy_tool_into(install_dir.path());
    const auto manifest_text = manifest_naming(install_dir.path());
    auto home = make_sandbox_home(manifest_text);
    make_listener_record(home.path(), listener_id);
    auto command = tool_command(home.path());
    set_environment(command, "KIV_HANDOFF_CHILD", "1");
    // As in the wrapper case, this stops the forward at the start, so that the poll is what meets
    // the further target.
    set_environment(command, "ZET_TRAMPOLINE_GUARD", "1");
    add_arguments(command, {"poll", listener_id, "listen", "--once", "--pulse-interval", "10"});
    // Past this the tool is stopped and its code (-1, or 1 on Windows)
    // fails the exit-code check below.
    command.time_limit = std::chrono::seconds(20);
    const auto result = must_succeed_with("failed to run kiv poll", run(command));
    const int exit_code = code(result);
    const auto stderr_text = lossy_text(result.standard_error);
    const auto stdout_text = lossy_text(result.standard_output);
    // Tells the outcomes apart: 1 would be the duplicate refusal and 2 the deferral under a
    // wrapper.
    require_equal(exit_code, 42,
                  "Fix D: handoff-child must exit with HANDOFF_DEFER_EXIT_CODE (42), got code={} stderr={} stdout={}",
                  exit_code, stderr_text, stdout_text);
    // The id must follow the colon without a blank; "HANDOFF_BUBBLE: fix-d-defer-test" does not
    // match.
    const auto bubble_tag = "HANDOFF_BUBBLE:" + std::string(listener_id);
    require(contains(stderr_text, bubble_tag), "Fix D: stderr must contain '{}'; got: {}", bubble_tag, stderr_text);
    const auto relay_marker = "HANDOFF:" + std::string(listener_id) + " target=";
    require(!contains(stderr_text, relay_marker),
            "Fix D: stderr MUST NOT contain stdio-relay '{}'; that would indicate the handoff-child wrongly spawned "
            "its own relay child. Got: {}",
            relay_marker, stderr_text);
    install_dir.release();
}

// Shown in the report after "ignored, ". The fault tests check that it begins with
// "negative-control: ", so that part must stay.
constexpr std::string_view chain_root_ignore_reason =
    "negative-control: long-running subprocess fixture deferred; positive assertion in "
    "handoff_child_defers_via_sentinel_exit_code";

// The body is empty because it is not run. The case still has its entry in case_table, so each
// report lists it as ignored and the number of outcomes stays the same.
HARNESS_IGNORED_CASE(chain_root_still_uses_stdio_relay, chain_root_ignore_reason) {}
