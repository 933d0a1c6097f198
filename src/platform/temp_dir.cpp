#include "platform/temp_dir.hpp"

#include "cleanup_registry.hpp"

#include <system_error>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

temp_dir::temp_dir(temp_dir&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
}

temp_dir& temp_dir::operator=(temp_dir&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

temp_dir::~temp_dir() {
    release();
}

void temp_dir::release() noexcept {
    if (path_.empty()) return;
    switch (detail::claim_directory(path_)) {
        case detail::claim::ours:
            remove_tree(path_);
            // Forgotten only once gone, so that a cleanup that began
            // meanwhile waits for this removal before the process ends.
            detail::forget_directory(path_);
            break;
        case detail::claim::untracked:
            remove_tree(path_);
            break;
        case detail::claim::taken:
            break;  // the cleanup removes it
    }
    path_.clear();
}

namespace {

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

void remove_tree(const fs::path& path) noexcept {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    if (error || status.type() == fs::file_type::not_found) return;
    if (status.type() == fs::file_type::directory) remove_contents(path, 0);
    fs::remove(path, error);
}

}  // namespace platform
