#include "platform/directory_listing.hpp"

namespace platform {

std::vector<listed_entry> list_directory(const std::filesystem::path& directory, std::error_code& error) {
    std::vector<listed_entry> entries;
    std::filesystem::directory_iterator it(directory, error);
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
        listed_entry entry;
        entry.path = it->path();
        // Links are followed, as opening the entry would.
        std::error_code entry_error;
        entry.type = it->status(entry_error).type();
        if (entry.type == std::filesystem::file_type::regular) {
            entry.size = it->file_size(entry_error);
            if (entry_error) entry.size = 0;
        }
        entries.push_back(std::move(entry));
    }
    if (error) entries.clear();
    return entries;
}

void remove_directory_tree(const std::filesystem::path& path) noexcept {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace platform
