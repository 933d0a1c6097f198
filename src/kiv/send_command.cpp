/*
 * Delivers one text to the inbox of a listener whose directory must already exist.
 */
#include <iostream>

#include "commands.hpp"
#include "exit_codes.hpp"
#include "inbox.hpp"
#include "platform/text.hpp"

namespace kiv {

int run_send(const run_context& context, const command_line& command) {
    const auto found = existing_listener_directory(context, command.id);
    // The lookup has already printed the reason, so a second message here would only repeat it.
    if (!found) return exit_failure;
    const std::filesystem::path& listener_dir = *found;

    std::string name;
    if (const auto failure = deliver_message(inbox_path(listener_dir), command.text, name)) {
        return report_failure("cannot deliver to '" + command.id + "': " + failure.message());
    }
    return exit_success;
}

}  // namespace kiv
