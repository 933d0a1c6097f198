#include <iostream>

#include "commands.hpp"
#include "exit_codes.hpp"
#include "inbox.hpp"
#include "platform/text.hpp"

namespace kiv {

int run_send(const run_context& context, const command_line& command)
{
    const auto zet_home = state_directory(context);
    if (!zet_home) return exit_failure;

    // A listener directory exists once a listener has run; refusing unknown
    // ids catches typos that would otherwise strand the message.
    const std::filesystem::path listener_dir = listener_path(*zet_home, command.id);
    std::error_code error;
    if (!std::filesystem::is_directory(listener_dir, error)) {
        return report_failure("no listener '" + command.id + "' (nothing at " +
                              platform::lossy_path_text(listener_dir) + ")");
    }

    std::string name;
    if (const auto failure = deliver_message(inbox_path(listener_dir), command.text, name)) {
        return report_failure("cannot deliver to '" + command.id + "': " + failure.message());
    }
    return exit_success;
}

}  // namespace kiv
