/*
 * Prints a listener's pending messages to standard output, taking each out of the inbox once it is
 * written, up to an optional limit. The inbox is tidied and listed once, so messages arriving
 * during the run wait for the next one. Output or read errors stop the run, while messages already
 * taken stay taken.
 */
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
    tidy_inbox(inbox);
    const inbox_listing listing = list_inbox(inbox);
    if (listing.error) {
        return report_failure("cannot read the inbox '" + platform::lossy_path_text(inbox) +
                              "': " + listing.error.message());
    }
    for (const auto& entry : listing.foreign) report_foreign_entry(entry);

    std::size_t taken = 0;
    for (const auto& message : listing.messages) {
        // Tested before the message is touched: with a limit of 2, the third message stays in the
        // inbox.
        if (command.max_messages && taken == *command.max_messages) break;
        // A message is deleted only after it reached stdout; when writing
        // fails (a closed pipe, a full disk) it is put back.
        std::error_code error;
        const take_outcome outcome = take_message(
            message,
            [](std::string_view text) {
                std::cout << text;
                if (!text.ends_with('\n')) std::cout << '\n';
                // The flush brings a write error to light now, while the message can still be put
                // back; buffered text could fail after the deletion.
                return static_cast<bool>(std::cout.flush());
            },
            error);
        if (outcome == take_outcome::taken) ++taken;
        if (outcome == take_outcome::foreign) report_foreign_entry(message.path);
        // Checked before the failed outcome, so a broken output is not reported as an unreadable
        // message.
        if (!std::cout) return report_failure("cannot write to standard output");
        if (outcome == take_outcome::failed) {
            return report_failure("cannot read the message '" + platform::lossy_path_text(message.path) +
                                  "': " + error.message());
        }
    }
    // Goes to stderr so that stdout carries nothing but message text.
    if (taken == 0) std::cerr << "No messages for " << command.id << "." << std::endl;
    return exit_success;
}

}  // namespace kiv
