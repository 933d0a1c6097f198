// The manifest reader names an install path only for text that is valid JSON
// and whose zet@hadrel entry has a first install record with a string
// installPath, and then names exactly that one, borrowed from the document.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "handoff/install_path.hpp"
#include "support/property.hpp"

namespace {

// The path as an independent walk sees it: members looked up by iterating
// each object and comparing keys exactly, so a lookup that folded case or
// matched a prefix would disagree.
const nlohmann::json* member(const nlohmann::json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    for (const auto& [name, element] : value.items())
        if (name == key) return &element;
    return nullptr;
}

const std::string* expected_install_path(const nlohmann::json& document) {
    const nlohmann::json* records = member(document, "plugins");
    if (records != nullptr) records = member(*records, "zet@hadrel");
    if (records == nullptr || !records->is_array() || records->empty()) return nullptr;
    const nlohmann::json* path = member((*records)[0], "installPath");
    if (path == nullptr || !path->is_string()) return nullptr;
    return &path->get_ref<const std::string&>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The tool parses the manifest this way and never calls the lookup on
    // text that does not parse.
    const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) return 0;

    const std::optional<std::string_view> found = handoff::extract_install_path(document);
    const std::string* expected = expected_install_path(document);
    fuzz::require_property(found.has_value() == (expected != nullptr),
                           "the lookup and an independent walk disagree on whether a path is recorded", text);
    if (!found) return 0;
    fuzz::require_property(*found == *expected, "a different install path than the recorded one", text);
    fuzz::require_property(found->data() == expected->data(), "the install path is not borrowed from the document",
                           text);
    return 0;
}
