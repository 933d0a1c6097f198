#pragma once
// Finding the tool's own plugin installation in the host's plugin manifest.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace handoff {

// The installPath of the first install record of "zet@hadrel" in a parsed
// plugin manifest, or none. The text is borrowed from `document` and valid
// as long as it is. Never fails, never changes the document.
std::optional<std::string_view> extract_install_path(const nlohmann::json& document) noexcept;

}  // namespace handoff
