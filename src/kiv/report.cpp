/*
 * Turns failures into a "kiv: " line on stderr and a failing status; both directory lookups report
 * their own reason, so a caller that gets none only has to return.
 */
#include <iostream>

#include "commands.hpp"
#include "exit_codes.hpp"
#include "inbox.hpp"
#include "platform/text.hpp"

namespace kiv {

int report_failure(std::string_view message) {
    std::cerr << "kiv: " << message << std::endl;
    return exit_failure;
}

std::optional<std::filesystem::path> state_directory(const run_context& context) {
    if (!context.environment.zet_home) {
        report_failure("cannot find the state directory: set ZET_HOME, HOME or USERPROFILE");
    }
    return context.environment.zet_home;
}

std::optional<std::filesystem::path> existing_listener_directory(const run_context& context, const std::string& id) {
    const auto zet_home = state_directory(context);
    if (!zet_home) return std::nullopt;
    std::filesystem::path listener_dir = listener_path(*zet_home, id);
    // With an error_code this does not throw: a missing path, an unreadable one and a plain file
    // all count as no listener.
    std::error_code error;
    if (!std::filesystem::is_directory(listener_dir, error)) {
        report_failure("no listener '" + id + "' (nothing at " + platform::lossy_path_text(listener_dir) + ")");
        return std::nullopt;
    }
    return listener_dir;
}

}  // namespace kiv
