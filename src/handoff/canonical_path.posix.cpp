#include "canonical_path.hpp"

#include <cstdlib>
#include <memory>
#include <string>

#include <stdlib.h>

namespace handoff {

std::optional<std::filesystem::path::string_type> canonical_path(const std::filesystem::path& path) noexcept {
    const std::string& native = path.native();
    // realpath() reads a C string: an embedded NUL would silently cut the
    // path short and resolve some other object.
    if (native.empty() || native.find('\0') != std::string::npos) return std::nullopt;

    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(native.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    try {
        return std::string(resolved.get());
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace handoff
