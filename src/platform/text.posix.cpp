#include "platform/text.hpp"

namespace platform {

// POSIX paths are bytes; they are shown as UTF-8 where they are valid.
std::string lossy_path_text(const std::filesystem::path& path) {
    return lossy_utf8(path.native());
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::string(text));
}

}  // namespace platform
