#pragma once
// A listener's inbox: one file per message in kivery/{id}/inbox. Names
// starting with '.' are writes or reads in progress and never count.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kiv {

struct inbox_message {
    std::string name;  // file name as UTF-8 text, for showing
    std::filesystem::path path;
    std::uintmax_t size = 0;
};

struct inbox_listing {
    // Pending messages in name order (kiv's own names sort by arrival).
    std::vector<inbox_message> messages;
    // Entries that are not regular files (links, directories, FIFOs): not
    // kiv's, left alone and never printed.
    std::vector<std::filesystem::path> foreign;
    // Set when the inbox exists but cannot be listed; a missing inbox has
    // no messages and no error.
    std::error_code error;
};

std::filesystem::path inbox_path(const std::filesystem::path& listener_dir);

inbox_listing list_inbox(const std::filesystem::path& inbox);

// Leaves `text` as a new message, on the disk before this returns: the
// file appears whole or not at all, and survives a crash once it appeared.
// Returns the error, and sets `name` to the message's file name on success.
std::error_code deliver_message(const std::filesystem::path& inbox, std::string_view text, std::string& name);

// Puts back the messages whose claiming reader has ended (killed while
// reading), so that a message taken by a dead reader is never lost, and
// removes temporary files whose writer has ended. A claim belongs to its
// reader for as long as the reader holds its lock, whatever its process id
// says. A message put back may have been printed in part or whole by that
// reader: delivery is at least once.
void tidy_inbox(const std::filesystem::path& inbox);

enum class take_outcome {
    taken,     // consumed and removed
    gone,      // another reader was first, or it was removed meanwhile
    put_back,  // `consume` returned false; the message is pending again
    foreign,   // not a regular file (any more): left alone
    failed,    // see the error; the message is pending again
};

// Takes one message out of the inbox: locks it and claims it by renaming,
// so two readers never both get it, hands its text to `consume` and
// deletes it once `consume` returns true.
take_outcome take_message(const inbox_message& message, const std::function<bool(std::string_view)>& consume,
                          std::error_code& error);

// Reads a pending message without taking it. False with no error when it
// is gone; an error when it is there but cannot be read.
bool peek_message(const inbox_message& message, std::string& text, std::error_code& error);

// Prints on standard error that an entry was left alone.
void report_foreign_entry(const std::filesystem::path& entry);

}  // namespace kiv
