#include "platform/environment.hpp"

#include "platform/text.hpp"

#include <cstdlib>

namespace platform {

namespace {

std::optional<std::string> raw_environment(std::string_view name) {
    // getenv would match a name containing '=' against part of an entry.
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) {
        return std::nullopt;
    }
    // Safe without a lock: nothing in this program changes its environment.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::optional<std::filesystem::path> get_environment_path(std::string_view name) {
    auto value = raw_environment(name);
    if (!value) return std::nullopt;
    return std::filesystem::path(std::move(*value));
}

std::optional<std::string> get_environment_value(std::string_view name) {
    return raw_environment(name);
}

std::optional<std::string> get_environment(std::string_view name) {
    auto value = raw_environment(name);
    if (!value) return std::nullopt;
    std::string text = std::move(*value);
    if (lossy_utf8(text) != text) return std::nullopt;
    return text;
}

}  // namespace platform
