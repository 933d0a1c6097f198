#include "inbox.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "files.hpp"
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

}  // namespace

std::filesystem::path inbox_path(const std::filesystem::path& listener_dir) {
    return listener_dir / "inbox";
}

std::vector<inbox_message> pending_messages(const std::filesystem::path& inbox) {
    std::vector<inbox_message> messages;
    std::error_code error;
    std::filesystem::directory_iterator entries(inbox, error);
    if (error) return messages;
    for (const auto& entry : entries) {
        const std::string name = platform::lossy_path_text(entry.path().filename());
        if (name.empty() || name[0] == '.') continue;
        std::error_code entry_error;
        if (!entry.is_regular_file(entry_error)) continue;
        const auto size = entry.file_size(entry_error);
        messages.push_back({name, entry.path(), entry_error ? 0 : size});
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
    std::filesystem::path claimed_name = ".";
    claimed_name += message.path.filename();
    claimed_name += ".";
    claimed_name += std::to_string(platform::current_process_id());
    claimed_name += ".reading";
    const std::filesystem::path claimed = message.path.parent_path() / claimed_name;

    std::error_code error;
    std::filesystem::rename(message.path, claimed, error);
    if (error) return false;

    const auto text = read_file(claimed);
    if (!text || !consume(*text)) {
        std::filesystem::rename(claimed, message.path, error);
        return false;
    }
    std::filesystem::remove(claimed, error);
    return true;
}

}  // namespace kiv
