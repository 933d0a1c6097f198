#pragma once
// Owned temporary directories.

#include <filesystem>

namespace platform {

// Where temporary directories go: TEST_TMPDIR when it is set (a test
// runner such as Bazel gives each test a directory of its own there and
// removes it afterwards), else the system's temporary directory. The value
// is taken as a path, valid text or not.
std::filesystem::path temporary_root();

// Owning handle of a uniquely named directory under temporary_root(),
// private to the user. Releasing it (or destroying it) removes
// the tree, ignoring errors.
class temp_dir {
public:
    // Throws std::system_error when no directory can be created.
    static temp_dir create();
    // The same under `root` rather than temporary_root(), for a caller that
    // has settled where its directories go.
    static temp_dir create_in(const std::filesystem::path& root);

    temp_dir(temp_dir&& other) noexcept;
    temp_dir& operator=(temp_dir&& other) noexcept;
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    ~temp_dir();

    const std::filesystem::path& path() const noexcept { return path_; }

    // Removes the directory now; later calls do nothing.
    void release() noexcept;

private:
    explicit temp_dir(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// Removes a file or directory tree; every error is ignored.
void remove_tree(const std::filesystem::path& path) noexcept;

}  // namespace platform
