#include "inbox.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>

#include "files.hpp"
#include "platform/directory_listing.hpp"
#include "platform/disk_sync.hpp"
#include "platform/file_names.hpp"
#include "platform/owned_file.hpp"
#include "platform/private_directories.hpp"
#include "platform/self.hpp"
#include "platform/text.hpp"

namespace kiv {
namespace {

using native_string = std::filesystem::path::string_type;
using native_view = std::basic_string_view<std::filesystem::path::value_type>;

// Fixed-width decimal so that names sort as the times do.
std::string zero_padded(std::uint64_t value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::string new_message_name() {
    static std::atomic<unsigned> sequence{0};
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return zero_padded(static_cast<std::uint64_t>(nanoseconds), 20) + "-" +
           std::to_string(platform::current_process_id()) + "-" + std::to_string(sequence++) + ".msg";
}

constexpr std::string_view claim_suffix = "reading";
constexpr std::string_view temporary_suffix = "tmp";

// `.NAME.PID.SUFFIX` split into NAME and SUFFIX, or none for other names.
// Names are taken as the file system's own units (bytes on POSIX), so
// that names which are not valid text stay apart.
struct hidden_name {
    native_string message;
    std::string suffix;
};

std::optional<hidden_name> parse_hidden(native_view name) {
    if (name.size() < 2 || name.front() != '.') return std::nullopt;
    name.remove_prefix(1);
    const auto suffix_dot = name.rfind('.');
    if (suffix_dot == native_view::npos) return std::nullopt;
    const native_view suffix = name.substr(suffix_dot + 1);
    name = name.substr(0, suffix_dot);
    const auto pid_dot = name.rfind('.');
    if (pid_dot == native_view::npos || pid_dot == 0) return std::nullopt;
    const native_view digits = name.substr(pid_dot + 1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](auto c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    hidden_name parsed{native_string(name.substr(0, pid_dot)), {}};
    for (const auto c : suffix) {
        if (c < 0x20 || c > 0x7e) return std::nullopt;
        parsed.suffix += static_cast<char>(c);
    }
    return parsed;
}

}  // namespace

void report_foreign_entry(const std::filesystem::path& entry) {
    std::cerr << "kiv: leaving '" << platform::lossy_path_text(entry) << "' alone: not a regular file" << std::endl;
}

void tidy_inbox(const std::filesystem::path& inbox) {
    std::error_code error;
    const auto entries = platform::list_directory(inbox, error);
    if (error) return;
    bool put_back = false;
    for (const auto& entry : entries) {
        const std::filesystem::path file_name = entry.path.filename();
        const auto hidden = parse_hidden(file_name.native());
        if (!hidden) continue;
        if (hidden->suffix == temporary_suffix) {
            remove_if_abandoned(entry.path);
            continue;
        }
        if (hidden->suffix != claim_suffix || hidden->message.empty() || hidden->message.front() == '.') continue;
        // Holding the claim's lock while renaming keeps two tidiers, and a
        // reader that is just taking it, from both acting on it; a pending
        // message of that name is never overwritten.
        const auto claim = platform::open_existing(entry.path, /*lock=*/true);
        if (claim.outcome != platform::open_outcome::opened) continue;
        put_back |= !platform::rename_without_replacing(entry.path, inbox / hidden->message);
    }
    if (put_back) (void)platform::sync_directory(inbox);
}

std::filesystem::path inbox_path(const std::filesystem::path& listener_dir) {
    return listener_dir / "inbox";
}

inbox_listing list_inbox(const std::filesystem::path& inbox) {
    inbox_listing listing;
    std::error_code error;
    // Listed through the platform, which reaches paths of any length; an
    // inbox that is there but cannot be listed must not pass for an empty one.
    const auto entries = platform::list_directory(inbox, error);
    if (error) {
        if (error != std::errc::no_such_file_or_directory) listing.error = error;
        return listing;
    }
    std::vector<std::pair<native_string, inbox_message>> found;
    for (const auto& entry : entries) {
        const std::filesystem::path file_name = entry.path.filename();
        const native_string& name = file_name.native();
        if (name.empty() || name.front() == '.') continue;
        if (entry.type == std::filesystem::file_type::not_found || entry.type == std::filesystem::file_type::none)
            continue;  // gone meanwhile
        if (entry.type != std::filesystem::file_type::regular) {
            listing.foreign.push_back(entry.path);
            continue;
        }
        found.emplace_back(name, inbox_message{platform::lossy_path_text(file_name), entry.path, entry.size});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [name, message] : found) listing.messages.push_back(std::move(message));
    return listing;
}

std::error_code deliver_message(const std::filesystem::path& inbox, std::string_view text, std::string& name) {
    const std::filesystem::path listener_dir = inbox.parent_path();
    const bool inbox_was_there = std::filesystem::is_directory(inbox);
    if (const auto error = platform::create_private_directories(inbox)) return error;
    // Directories an older kiv made readable by everyone.
    platform::make_private(inbox);
    platform::make_private(listener_dir);
    platform::make_private(listener_dir.parent_path());
    platform::make_private(listener_dir.parent_path().parent_path());
    if (!inbox_was_there) {
        if (const auto error = platform::sync_directory(listener_dir)) return error;
    }
    tidy_inbox(inbox);
    const std::string candidate = new_message_name();
    const auto error = write_file_atomically(inbox / candidate, text, durability::synced, /*replace=*/false);
    if (!error) name = candidate;
    return error;
}

bool peek_message(const inbox_message& message, std::string& text, std::error_code& error) {
    error.clear();
    auto opened = platform::open_existing(message.path, /*lock=*/false);
    if (opened.outcome == platform::open_outcome::missing) return false;
    if (opened.outcome != platform::open_outcome::opened) {
        error = opened.error ? opened.error : std::make_error_code(std::errc::not_supported);
        return false;
    }
    error = opened.file.read_all(message_file_limit, text);
    return !error;
}

take_outcome take_message(const inbox_message& message, const std::function<bool(std::string_view)>& consume,
                          std::error_code& error) {
    error.clear();
    auto opened = platform::open_existing(message.path, /*lock=*/true);
    switch (opened.outcome) {
        case platform::open_outcome::opened:
            break;
        case platform::open_outcome::missing:
        case platform::open_outcome::held_elsewhere:
            return take_outcome::gone;
        case platform::open_outcome::foreign:
            return take_outcome::foreign;
        case platform::open_outcome::failed:
            error = opened.error;
            return take_outcome::failed;
    }
    // Taken and removed by another reader between our open and our lock.
    if (!opened.file.still_named(message.path)) return take_outcome::gone;

    // The claim is ours for as long as this process holds the lock.
    const std::filesystem::path claimed = hidden_sibling(message.path, platform::current_process_id(), claim_suffix);
    if (const auto renamed = platform::rename_without_replacing(message.path, claimed)) {
        // Gone only when the message is: a claim name the file system
        // cannot hold may be reported as a missing path too (wine does).
        if (renamed == std::errc::no_such_file_or_directory && !opened.file.still_named(message.path))
            return take_outcome::gone;
        error = renamed;
        return take_outcome::failed;
    }
    const auto put_back = [&] {
        if (!platform::rename_without_replacing(claimed, message.path))
            (void)platform::sync_directory(claimed.parent_path());
    };

    std::string text;
    if ((error = opened.file.read_all(message_file_limit, text))) {
        put_back();
        return take_outcome::failed;
    }
    if (!consume(text)) {
        put_back();
        return take_outcome::put_back;
    }
    // A removal lost in a crash only delivers the message once more.
    if ((error = platform::remove_file(claimed))) return take_outcome::failed;
    return take_outcome::taken;
}

}  // namespace kiv
