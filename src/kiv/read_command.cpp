#include <iostream>

#include "commands.hpp"
#include "exit_codes.hpp"
#include "inbox.hpp"
#include "platform/text.hpp"

namespace kiv {

int run_read(const run_context& context, const command_line& command) {
    const auto found = existing_listener_directory(context, command.id);
    if (!found) return exit_failure;
    const std::filesystem::path& listener_dir = *found;

    const std::filesystem::path inbox = inbox_path(listener_dir);
    recover_abandoned_claims(inbox);
    std::size_t taken = 0;
    for (const auto& message : pending_messages(inbox)) {
        // A message is deleted only after it reached stdout; when writing
        // fails (a closed pipe, a full disk) it is put back.
        const bool consumed = take_message(message, [](std::string_view text) {
            std::cout << text;
            if (!text.ends_with('\n')) std::cout << '\n';
            return static_cast<bool>(std::cout.flush());
        });
        if (consumed) ++taken;
        if (!std::cout) return report_failure("cannot write to standard output");
    }
    if (taken == 0) std::cerr << "No messages for " << command.id << "." << std::endl;
    return exit_success;
}

}  // namespace kiv
