#include "tool_environment.hpp"

#include <charconv>
#include <cstdint>

#include "platform/environment.hpp"
#include "platform/long_path.hpp"
#include "platform/text.hpp"

namespace kiv {
namespace {

// An empty value names no directory: treat it as unset rather than as the
// current directory.
// Read as a path, not as text: a directory whose name is not valid text
// is still the directory meant.
std::optional<std::filesystem::path> directory_variable(std::string_view name) {
    auto value = platform::get_environment_path(name);
    if (!value || value->empty()) return std::nullopt;
    // Every path kiv uses is derived from its two roots: their form
    // carries over to every one of them.
    return platform::long_path_root(*value);
}

bool flag_variable(std::string_view name) {
    return platform::get_environment(name) == "1";
}

// Anything but a whole number above 0 leaves the default.
std::optional<std::chrono::milliseconds> milliseconds_variable(std::string_view name) {
    const auto value = platform::get_environment(name);
    if (!value || value->empty()) return std::nullopt;
    std::uint32_t milliseconds = 0;
    const char* const end = value->data() + value->size();
    const auto [stop, error] = std::from_chars(value->data(), end, milliseconds);
    if (error != std::errc{} || stop != end || milliseconds == 0) return std::nullopt;
    return std::chrono::milliseconds(milliseconds);
}

}  // namespace

tool_environment read_tool_environment() {
    tool_environment environment;
    environment.home = directory_variable("HOME");
    if (!environment.home) environment.home = directory_variable("USERPROFILE");
    environment.zet_home = directory_variable("ZET_HOME");
    if (!environment.zet_home && environment.home) environment.zet_home = *environment.home / ".zet";
    environment.trampoline_guard = flag_variable("ZET_TRAMPOLINE_GUARD");
    environment.handoff_child = flag_variable("KIV_HANDOFF_CHILD");
    environment.under_wrapper = flag_variable("KIV_UNDER_WRAPPER");
    if (const auto rescan = milliseconds_variable("KIV_WATCHED_RESCAN_MS")) environment.watched_rescan = *rescan;
    return environment;
}

std::filesystem::path plugin_manifest_path(const std::filesystem::path& home) {
    return home / ".claude" / "plugins" / "installed_plugins.json";
}

std::filesystem::path live_agent_ids_path(const std::filesystem::path& home) {
    return home / ".claude" / "LIVE_AGENT_IDS.json";
}

std::filesystem::path kivery_path(const std::filesystem::path& zet_home) {
    return zet_home / "kivery";
}

std::filesystem::path listener_path(const std::filesystem::path& zet_home, std::string_view id) {
    return kivery_path(zet_home) / platform::path_from_utf8(id);
}

}  // namespace kiv
