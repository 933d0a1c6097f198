#include "handoff_target.hpp"

#include <nlohmann/json.hpp>

#include "files.hpp"
#include "handoff/install_path.hpp"
#include "handoff/same_file.hpp"
#include "platform/self.hpp"
#include "platform/text.hpp"

namespace kiv {

std::string_view installed_executable_name(handoff::path_rules rules) {
    return rules == handoff::path_rules::windows ? "kiv.exe" : "kiv";
}

std::optional<std::filesystem::path> find_handoff_target(const std::filesystem::path& home,
                                                         const std::filesystem::path& self) {
    const auto text = read_file(plugin_manifest_path(home));
    if (!text) return std::nullopt;
    const auto document = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) return std::nullopt;

    const auto install_path = handoff::extract_install_path(document);
    if (!install_path || install_path->empty()) return std::nullopt;
    // The system calls would see the path cut at the NUL: another place.
    if (install_path->find('\0') != std::string_view::npos) return std::nullopt;
    const std::filesystem::path install_dir = platform::path_from_utf8(*install_path);
    // A relative install path would be looked up from whatever directory
    // kiv happens to run in, and a stray executable there would be started.
    if (!install_dir.is_absolute()) return std::nullopt;

    const std::filesystem::path candidate =
        install_dir / platform::path_from_utf8(installed_executable_name(handoff::native_path_rules));
    std::error_code error;
    if (!std::filesystem::is_regular_file(candidate, error)) return std::nullopt;
    if (handoff::is_same_file(candidate, self)) return std::nullopt;
    return candidate;
}

std::optional<std::filesystem::path> find_handoff_target(const tool_environment& environment) {
    if (!environment.home) return std::nullopt;
    std::filesystem::path self;
    try {
        self = platform::current_executable_path();
    } catch (const std::system_error&) {
        // Without our own path we cannot tell the target from ourselves.
        return std::nullopt;
    }
    return find_handoff_target(*environment.home, self);
}

}  // namespace kiv
