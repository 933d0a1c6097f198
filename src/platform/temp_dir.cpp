#include "platform/temp_dir.hpp"

#include "cleanup_registry.hpp"
#include "platform/directory_listing.hpp"
#include "platform/environment.hpp"
#include "platform/long_path.hpp"

#include <system_error>

namespace platform {

namespace fs = std::filesystem;

fs::path temporary_root() {
    auto root = get_environment_path("TEST_TMPDIR");
    if (root && !root->empty()) return std::move(*root);
    return fs::temp_directory_path();
}

temp_dir temp_dir::create() {
    return create_in(temporary_root());
}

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

// What a case leaves in its directory may pass 260 characters on Windows.
void remove_tree(const std::filesystem::path& path) noexcept {
    try {
        remove_directory_tree(extended_length_path(path));
    } catch (...) {
        // Out of memory forming the path: the tree stays, as with any error.
    }
}

}  // namespace platform
