#include "settings/variable_values.hpp"

#include <string>
#include <utility>

#include "platform/text.hpp"

namespace harness {

environment_view text_values_of(environment_view environment) {
    return [environment = std::move(environment)](std::string_view name) -> std::optional<std::string> {
        auto value = environment(name);
        if (value && platform::lossy_utf8(*value) != *value) return std::nullopt;
        return value;
    };
}

std::filesystem::path path_from_value(std::string_view value) {
    return platform::path_from_utf8(value);
}

std::optional<std::filesystem::path> path_variable(const environment_view& environment, std::string_view name) {
    const auto value = environment(name);
    if (!value) return std::nullopt;
    return path_from_value(*value);
}

}  // namespace harness
