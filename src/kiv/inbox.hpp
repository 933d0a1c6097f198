#pragma once
// A listener's inbox: one file per message in kivery/{id}/inbox. Names
// starting with '.' are writes or reads in progress and never count.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kiv {

struct inbox_message {
    std::string name;  // file name as UTF-8
    std::filesystem::path path;
    std::uintmax_t size = 0;
};

std::filesystem::path inbox_path(const std::filesystem::path& listener_dir);

// Pending messages in name order (kiv's own names sort by arrival). A
// missing inbox has none.
std::vector<inbox_message> pending_messages(const std::filesystem::path& inbox);

// Leaves `text` as a new message; the file appears whole or not at all.
// Returns the error, and sets `name` to the message's file name on success.
std::error_code deliver_message(const std::filesystem::path& inbox, std::string_view text, std::string& name);

// Puts back the messages whose claiming reader no longer runs (killed while
// reading), so that a message taken by a dead reader is never lost. Such a
// message may have been printed in part or whole by that reader: delivery
// is at least once.
void recover_abandoned_claims(const std::filesystem::path& inbox);

// Takes one message out of the inbox: claims it by renaming, so two readers
// never both get it, hands its text to `consume` and deletes it once
// `consume` returns true. Otherwise, or when it cannot be read, the message
// is put back. False when it was not consumed (another reader may have been
// first).
bool take_message(const inbox_message& message, const std::function<bool(std::string_view)>& consume);

}  // namespace kiv
