/*
 * Gives each test its own temporary home directory, fills it with the files a kiv run reads, and
 * runs programs inside it. Setup goes through write(), which the manifest and listener helpers
 * share. The run methods differ only in program, time limit and extra variables; they meet in
 * run_limited(), which takes the command from tool_command(), adds the extras and turns the
 * captured result into a tool_run. Files a test wants a run to find must be written before that
 * run starts.
 */
#include "tool_sandbox.hpp"

#include <chrono>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/file_copy.hpp"
#include "platform/text.hpp"

namespace fs = std::filesystem;

namespace kiv_test {
namespace {

// Windows programs write text streams with CR LF line ends.
std::string without_carriage_returns(std::string text) {
    // Drops each carriage return, not only those before a line feed, so no test can see one in a
    // run's output.
    std::erase(text, '\r');
    return text;
}

}  // namespace

// An empty part is found in any text, so a check with one always passes.
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

fs::path tool_path() {
    return KIV_TOOL_PATH;
}

fs::path fake_target_path() {
    return KIV_FAKE_TARGET_PATH;
}

sandbox::sandbox() : home_(platform::temp_dir::create()) {
    fs::create_directories(home() / ".claude" / "plugins");
}

// Only builds the path and creates nothing, so a test may ask for it before a listener exists.
fs::path sandbox::listener_dir(std::string_view id) const {
    return zet_home() / "kivery" / platform::path_from_utf8(id);
}

void sandbox::write(const fs::path& relative, std::string_view bytes) const {
    const fs::path path = home() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so the check below also catches a write that fails
    // this late, besides a failed open.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + platform::lossy_path_text(path));
}

void sandbox::write_manifest(std::string_view text) const {
    write(fs::path(".claude") / "plugins" / "installed_plugins.json", text);
}

void sandbox::point_manifest_at(const fs::path& install_dir) const {
    // A brace list made up of pairs that start with a string becomes a JSON object, so "plugins"
    // is an object with one key; array() makes that key's value a list holding one install entry.
    const nlohmann::json manifest = {
        {"version", 2},
        {"plugins",
         {{"zet@hadrel",
           nlohmann::json::array(
               {{{"installPath", platform::lossy_path_text(install_dir)}, {"version", "test"}, {"scope", "user"}}})}}}};
    write_manifest(manifest.dump());
}

fs::path sandbox::make_listener(std::string_view id, std::uint32_t pid, std::string_view state) const {
    const fs::path dir = listener_dir(id);
    fs::create_directories(dir / "inbox");
    // write() puts the home in front of its path, so it needs the relative form: for the id
    // "mail", .zet/kivery/mail.
    const fs::path relative = fs::relative(dir, home());
    write(relative / "ready", "");
    const nlohmann::ordered_json record = {{"kiv_id", id},         {"started", "2026-04-19T00:00:00Z"},
                                           {"mode", "listen"},     {"pid", pid},
                                           {"session_id", "test"}, {"state", state}};
    write(relative / "info.json", record.dump());
    return dir;
}

tool_run sandbox::run(std::vector<std::string> arguments,
                      std::vector<std::pair<std::string, std::string>> extra) const {
    return run_program(tool_path(), std::move(arguments), std::move(extra));
}

tool_run sandbox::run_program(const fs::path& program, std::vector<std::string> arguments,
                              std::vector<std::pair<std::string, std::string>> extra) const {
    // Only a safety net against a hung tool; no test depends on timing.
    return run_limited(program, std::move(arguments), std::move(extra), std::chrono::minutes(2));
}

tool_run sandbox::run_killed_after(std::chrono::milliseconds limit, std::vector<std::string> arguments) const {
    return run_limited(tool_path(), std::move(arguments), {}, limit);
}

tool_run sandbox::run_program_killed_after(std::chrono::milliseconds limit, const fs::path& program,
                                           std::vector<std::string> arguments) const {
    return run_limited(program, std::move(arguments), {}, limit);
}

platform::process_command tool_command(const fs::path& home, const fs::path& program,
                                       std::vector<std::string> arguments) {
    platform::process_command command;
    command.program = program;
    command.arguments = std::move(arguments);
    command.environment_overrides = {
        {"HOME", platform::lossy_path_text(home)},
        {"USERPROFILE", platform::lossy_path_text(home)},
        {"ZET_HOME", platform::lossy_path_text(home / ".zet")},
        {"KIV_HANDOFF_CHILD", ""},
        {"KIV_UNDER_WRAPPER", ""},
        {"ZET_TRAMPOLINE_GUARD", ""},
    };
    return command;
}

tool_run sandbox::run_limited(const fs::path& program, std::vector<std::string> arguments,
                              std::vector<std::pair<std::string, std::string>> extra,
                              std::chrono::milliseconds limit) const {
    platform::process_command command = tool_command(home(), program, std::move(arguments));
    // Added after the defaults, since a test may set a variable they clear, such as
    // KIV_HANDOFF_CHILD to "1".
    for (auto& entry : extra) command.environment_overrides.push_back(std::move(entry));
    command.time_limit = limit;

    const platform::process_result result = platform::run_captured(command);
    // A run without an exit code gets -1, so a test expecting 0 fails instead of taking it for
    // success.
    return {result.exit_code.value_or(-1), without_carriage_returns(platform::lossy_utf8(result.standard_output)),
            without_carriage_returns(platform::lossy_utf8(result.standard_error))};
}

install_dir::install_dir(const fs::path& program) : dir(platform::temp_dir::create()) {
    executable = dir.path() / tool_path().filename();
    platform::copy_file(program, executable);
}

}  // namespace kiv_test
