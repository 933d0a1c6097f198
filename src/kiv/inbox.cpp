#include "inbox.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>

#include "files.hpp"
#include "platform/directory_listing.hpp"
#include "platform/self.hpp"
#include "platform/text.hpp"

namespace kiv {
namespace {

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

// The message name and the claiming process of a claim name
// ".NAME.PID.reading", or none when the name is not a claim.
std::optional<std::pair<std::string, std::uint32_t>> parse_claim(std::string_view name) {
    const std::string_view tail = ".reading";
    if (!name.starts_with('.') || !name.ends_with(tail)) return std::nullopt;
    name.remove_prefix(1);
    name.remove_suffix(tail.size());
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view digits = name.substr(dot + 1);
    std::uint32_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    const std::string_view message = name.substr(0, dot);
    if (message.starts_with('.')) return std::nullopt;
    return std::pair{std::string(message), pid};
}

}  // namespace

void recover_abandoned_claims(const std::filesystem::path& inbox) {
    std::error_code error;
    const auto entries = platform::list_directory(inbox, error);
    if (error) return;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> abandoned;
    for (const auto& entry : entries) {
        const auto claim = parse_claim(platform::lossy_path_text(entry.path.filename()));
        if (!claim || platform::process_is_alive(claim->second)) continue;
        abandoned.emplace_back(entry.path, inbox / platform::path_from_utf8(claim->first));
    }
    // Two recoverers may race for one claim: the rename moves it once, and
    // the loser's rename finds nothing to move.
    for (const auto& [claimed, pending] : abandoned) std::filesystem::rename(claimed, pending, error);
}

std::filesystem::path inbox_path(const std::filesystem::path& listener_dir) {
    return listener_dir / "inbox";
}

std::vector<inbox_message> pending_messages(const std::filesystem::path& inbox) {
    std::vector<inbox_message> messages;
    std::error_code error;
    const auto entries = platform::list_directory(inbox, error);
    if (error == std::errc::no_such_file_or_directory) return messages;
    // An inbox that is there but cannot be listed (a path too long for the
    // file system, no permission) must not pass for an empty one.
    if (error) throw std::filesystem::filesystem_error("cannot list the inbox", inbox, error);
    for (const auto& entry : entries) {
        const std::string name = platform::lossy_path_text(entry.path.filename());
        if (name.empty() || name[0] == '.') continue;
        if (entry.type != std::filesystem::file_type::regular) continue;
        messages.push_back({name, entry.path, entry.size});
    }
    std::sort(messages.begin(), messages.end(),
              [](const inbox_message& a, const inbox_message& b) { return a.name < b.name; });
    return messages;
}

std::error_code deliver_message(const std::filesystem::path& inbox, std::string_view text, std::string& name) {
    std::error_code error;
    std::filesystem::create_directories(inbox, error);
    if (error) return error;
    const std::string candidate = new_message_name();
    error = write_file_atomically(inbox / candidate, text);
    if (!error) name = candidate;
    return error;
}

bool take_message(const inbox_message& message, const std::function<bool(std::string_view)>& consume) {
    const std::filesystem::path claimed = hidden_sibling(message.path, platform::current_process_id(), claim_suffix);

    std::error_code error;
    std::filesystem::rename(message.path, claimed, error);
    if (error) {
        // Gone: another reader claimed it first. Still there: this claim
        // cannot be made (a name too long, no permission), which must not
        // read as "no messages".
        std::error_code exists_error;
        if (!std::filesystem::exists(message.path, exists_error) && !exists_error) return false;
        throw std::filesystem::filesystem_error("cannot claim a message", message.path, claimed, error);
    }

    const auto text = read_file(claimed, message_file_limit);
    if (!text || !consume(*text)) {
        std::filesystem::rename(claimed, message.path, error);
        return false;
    }
    std::filesystem::remove(claimed, error);
    return true;
}

}  // namespace kiv
