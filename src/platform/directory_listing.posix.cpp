#include "platform/directory_listing.hpp"

#include <utility>

namespace platform {

std::vector<listed_entry> list_directory(const std::filesystem::path& directory, std::error_code& error) {
    std::vector<listed_entry> entries;
    std::filesystem::directory_iterator it(directory, error);
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
        listed_entry entry;
        entry.path = it->path();
        // Not followed: a link is reported as a link, never as what it names.
        std::error_code entry_error;
        entry.type = it->symlink_status(entry_error).type();
        if (entry.type == std::filesystem::file_type::regular) {
            entry.size = it->file_size(entry_error);
            if (entry_error) entry.size = 0;
        }
        entries.push_back(std::move(entry));
    }
    if (error) entries.clear();
    return entries;
}

namespace {

namespace fs = std::filesystem;

// Removes the entries of a directory, depth first. Each step is one call
// that ends whatever happens to the tree meanwhile: an entry that vanished
// counts as removed, and an error only leaves that entry behind. A tree
// deeper than this is given up on rather than followed further.
constexpr int deepest = 256;

void remove_contents(const fs::path& directory, int depth) noexcept {
    if (depth > deepest) return;
    try {
        std::vector<std::pair<fs::path, bool>> entries;  // path, is a directory
        std::error_code error;
        for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
            std::error_code kind_error;
            // Not followed: a link to a directory is removed as a link.
            const bool is_directory = it->symlink_status(kind_error).type() == fs::file_type::directory;
            entries.emplace_back(it->path(), is_directory);
        }
        for (const auto& [path, is_directory] : entries) {
            if (is_directory) remove_contents(path, depth + 1);
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } catch (...) {
        // Out of memory: what is left stays.
    }
}

}  // namespace

void remove_directory_tree(const std::filesystem::path& path) noexcept {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    if (error || status.type() == fs::file_type::not_found) return;
    if (status.type() == fs::file_type::directory) remove_contents(path, 0);
    fs::remove(path, error);
}

}  // namespace platform
