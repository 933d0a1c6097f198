#pragma once
// Files whose owner the file system itself vouches for: an exclusive lock
// taken on the open file and held for as long as its holder lives. A
// process id can be reused, can name a process in another namespace, or a
// killed process not yet reaped; a lock goes with the last handle of the
// process that held it, however it ended. Every lock kiv takes is one of
// these; so is every file it reads whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

enum class open_outcome {
    opened,
    held_elsewhere,  // another live holder has the lock
    missing,
    foreign,  // a link, directory, FIFO or device: never a file we own
    failed,   // see the error
};

// An open regular file, with its lock held when asked for. On Windows the
// lock covers a byte far beyond any content, so others can still read it.
class owned_file {
public:
    owned_file() = default;
    owned_file(owned_file&& other) noexcept;
    owned_file& operator=(owned_file&& other) noexcept;
    owned_file(const owned_file&) = delete;
    owned_file& operator=(const owned_file&) = delete;
    ~owned_file();

    bool is_open() const noexcept;
    std::error_code write_all(std::string_view bytes);
    // The whole content, refused (file_too_large) beyond `limit` bytes.
    std::error_code read_all(std::uintmax_t limit, std::string& bytes);
    // False once `path` no longer names this open file (removed or
    // replaced by someone else since it was opened).
    bool still_named(const std::filesystem::path& path) const noexcept;

    std::intptr_t native() const noexcept { return native_; }
    explicit owned_file(std::intptr_t native) noexcept : native_(native) {}

private:
    void close() noexcept;
    std::intptr_t native_ = -1;  // a descriptor on POSIX, a HANDLE on Windows
};

struct opened_file {
    open_outcome outcome = open_outcome::failed;
    owned_file file;
    std::error_code error;
};

// Opens an existing entry without following a link and without waiting:
// with `lock`, held_elsewhere when another holder has its lock.
opened_file open_existing(const std::filesystem::path& path, bool lock);

// Creates a new file (never an existing name), readable and writable by its
// owner only whatever the umask, and takes its lock; a file removed by a
// cleaner between its creation and the lock is made anew.
opened_file create_new_locked(const std::filesystem::path& path);

// Opens the file, creating it (private to its owner) when missing, and
// takes its lock, waiting for it with `wait`, else held_elsewhere.
opened_file open_lock_file(const std::filesystem::path& path, bool wait);

// open_lock_file, waiting: the open file holds the lock until it is
// closed, or the process ends however it ends. Throws std::system_error.
owned_file wait_for_lock(const std::filesystem::path& path);

// Opens an existing regular file for reading without a lock, following a
// link; missing or foreign (a directory, a FIFO, whose open does not wait
// for a writer, or a device) otherwise.
opened_file open_regular_file(const std::filesystem::path& path);

// The bytes of a regular file of at most `limit` bytes, or none when it
// cannot be read, is larger, or is anything but a regular file.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::uintmax_t limit);

}  // namespace platform
