#pragma once
// An exclusive lock between processes, held on a lock file.

#include <cstdint>
#include <filesystem>

namespace platform {

// Opens the file (creating it, empty, when missing) and waits until no
// other process holds the lock. The lock goes when the object does, and
// with the process however it ends, so a killed holder never leaves it
// taken. Throws std::system_error.
class file_lock {
public:
    explicit file_lock(const std::filesystem::path& file);
    file_lock(const file_lock&) = delete;
    file_lock& operator=(const file_lock&) = delete;
    ~file_lock();

private:
    std::intptr_t native_;  // a descriptor on POSIX, a HANDLE on Windows
};

}  // namespace platform
