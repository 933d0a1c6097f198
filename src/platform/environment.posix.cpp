#include "platform/environment.hpp"

#include "platform/text.hpp"

#include <cstdlib>

namespace platform {

std::optional<std::string> get_environment(std::string_view name) {
    // getenv would match a name containing '=' against part of an entry.
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) {
        return std::nullopt;
    }
    // Safe without a lock: nothing in this program changes its environment.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    std::string text(value);
    if (lossy_utf8(text) != text) return std::nullopt;
    return text;
}

}  // namespace platform
