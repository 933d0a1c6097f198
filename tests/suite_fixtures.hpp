#pragma once
// The pieces of the suite (handoff_integration.cpp) that its own unit tests
// reach: the tool path it was built against, the pure builders of the texts
// its fixtures write, and the case table. Everything here is defined in the
// suite file except the tool path.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "harness/case.hpp"
#include "platform/temp_dir.hpp"

namespace suite {

// The tool under test as UTF-8 text, and whether that text is a location
// relative to the suite's own executable rather than an absolute path. Each
// build of the suite defines them in a small generated file, so the suite's
// own code is compiled once and linked against as many tools as the build
// wants to test. A relative location keeps naming the right tool when the
// build's suite and tool are installed together anywhere.
extern const std::string_view tool_path_text;
extern const bool tool_path_is_beside_suite;

// The absolute path of the tool under test.
std::filesystem::path tool_path();

// `.claude/settings.json`: the tool path with forward slashes, twice.
std::string settings_text(const std::filesystem::path& tool);

// `.claude/plugins/installed_plugins.json` naming `install_dir` as the
// install path of the tool's plugin.
std::string manifest_text_for(const std::filesystem::path& install_dir);

// manifest_text_for(install_dir), once the path is known to be valid text:
// JSON holds only text, and the path with its invalid part replaced names
// a directory that does not exist, so the case stops here with the cause
// (a temporary root that is not valid UTF-8) and the remedy.
std::string manifest_naming(const std::filesystem::path& install_dir);

// `.zet/kivery/{id}/info.json` of a live listener owned by process `pid`.
std::string listener_record_text(std::string_view listener_id, std::uint32_t pid);

inline constexpr std::string_view live_agent_ids_text = R"({"ids":[],"last_used":""})";

// The fixture operations. Each step that fails stops the calling case
// (harness/checks.hpp); a directory handle removes its tree when released.
platform::temp_dir make_temp_dir();
platform::temp_dir make_sandbox_home(std::optional<std::string_view> manifest_text = std::nullopt);
void write_manifest(const std::filesystem::path& home, std::string_view manifest_text);
// The copy's path: `dir` joined with the tool path's last component.
std::filesystem::path copy_tool_into(const std::filesystem::path& dir);
// The listener directory `.zet/kivery/{id}` under `home`.
std::filesystem::path make_listener_record(const std::filesystem::path& home, std::string_view listener_id);

inline constexpr std::size_t case_count = 17;

// Ascending byte order of the case names, as the harness expects it.
extern const std::array<const harness::case_descriptor*, case_count> case_table;

}  // namespace suite
