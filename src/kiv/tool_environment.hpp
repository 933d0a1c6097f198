#pragma once
// What kiv takes from its environment, read once at start.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kiv {

struct tool_environment {
    std::optional<std::filesystem::path> home;      // HOME, else USERPROFILE
    std::optional<std::filesystem::path> zet_home;  // ZET_HOME, else home/.zet
    bool trampoline_guard = false;                  // ZET_TRAMPOLINE_GUARD=1
    bool handoff_child = false;                     // KIV_HANDOFF_CHILD=1
    bool under_wrapper = false;                     // KIV_UNDER_WRAPPER=1
    // How often a listener scans a watched inbox besides, in case a
    // notification was lost (network file systems send none):
    // KIV_WATCHED_RESCAN_MS, a whole number of milliseconds above 0.
    std::chrono::milliseconds watched_rescan{1000};
};

tool_environment read_tool_environment();

// Files and directories under the home and the state directory.
std::filesystem::path plugin_manifest_path(const std::filesystem::path& home);
std::filesystem::path live_agent_ids_path(const std::filesystem::path& home);
std::filesystem::path kivery_path(const std::filesystem::path& zet_home);
// `id` must have passed listener_id_problem.
std::filesystem::path listener_path(const std::filesystem::path& zet_home, std::string_view id);

}  // namespace kiv
