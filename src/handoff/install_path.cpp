#include "handoff/install_path.hpp"

namespace handoff {

std::optional<std::string_view> extract_install_path(const nlohmann::json& document) noexcept {
    // Every step accepts only the exact JSON type it expects: any other
    // shape of the manifest means "no installation recorded".
    if (!document.is_object()) return std::nullopt;
    const auto plugins = document.find("plugins");
    if (plugins == document.end() || !plugins->is_object()) return std::nullopt;

    const auto records = plugins->find("zet@hadrel");
    if (records == plugins->end() || !records->is_array() || records->empty()) return std::nullopt;

    const auto& first = records->front();
    if (!first.is_object()) return std::nullopt;
    const auto install_path = first.find("installPath");
    if (install_path == first.end() || !install_path->is_string()) return std::nullopt;

    return std::string_view(install_path->get_ref<const std::string&>());
}

}  // namespace handoff
