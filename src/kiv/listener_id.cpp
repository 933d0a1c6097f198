#include "listener_id.hpp"

namespace kiv {

std::optional<std::string> listener_id_problem(std::string_view id, handoff::path_rules rules) {
    if (id.empty()) return "it is empty";
    if (id == "." || id == "..") return "it names a directory, not a listener";
    if (id.find('\0') != std::string_view::npos) return "it contains a NUL character";
    if (id.find_first_of("/\\") != std::string_view::npos) return "it contains a path separator";
    if (rules == handoff::path_rules::windows && id.find(':') != std::string_view::npos) {
        return "it contains ':'";
    }
    return std::nullopt;
}

}  // namespace kiv
