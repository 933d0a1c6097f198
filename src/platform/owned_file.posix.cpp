#include "platform/owned_file.hpp"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

// flock locks belong to the open file description: held by this
// descriptor only (O_CLOEXEC keeps children from sharing it) and released
// when it is closed, also by the end of the process.
bool try_lock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool lock_waiting(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Takes the file's lock: the file when it is ours, held_elsewhere when
// another process holds it, or the error.
opened_file locked(owned_file fd, bool wait) {
    opened_file result;
    const int native = static_cast<int>(fd.native());
    if (!(wait ? lock_waiting(native) : try_lock(native))) {
        if (errno == EWOULDBLOCK) {
            result.outcome = open_outcome::held_elsewhere;
        } else {
            result.error = last_error();
        }
        return result;
    }
    result.outcome = open_outcome::opened;
    result.file = std::move(fd);
    return result;
}

}  // namespace

owned_file::owned_file(owned_file&& other) noexcept : native_(std::exchange(other.native_, -1)) {}

owned_file& owned_file::operator=(owned_file&& other) noexcept {
    if (this != &other) {
        close();
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

owned_file::~owned_file() {
    close();
}

void owned_file::close() noexcept {
    if (native_ >= 0) ::close(static_cast<int>(native_));
    native_ = -1;
}

bool owned_file::is_open() const noexcept {
    return native_ >= 0;
}

std::error_code owned_file::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(static_cast<int>(native_), bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

std::error_code owned_file::read_all(std::uintmax_t limit, std::string& bytes) {
    bytes.clear();
    struct stat facts {};
    if (::fstat(static_cast<int>(native_), &facts) != 0) return last_error();
    if (static_cast<std::uintmax_t>(facts.st_size) > limit) return std::make_error_code(std::errc::file_too_large);
    bytes.reserve(static_cast<std::size_t>(facts.st_size));
    char buffer[64 * 1024];
    while (true) {
        const ssize_t got = ::read(static_cast<int>(native_), buffer, sizeof buffer);
        if (got == 0) return {};
        if (got < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (bytes.size() + static_cast<std::size_t>(got) > limit)
            return std::make_error_code(std::errc::file_too_large);
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

bool owned_file::still_named(const std::filesystem::path& path) const noexcept {
    struct stat open_facts {};
    struct stat named_facts {};
    return ::fstat(static_cast<int>(native_), &open_facts) == 0 && open_facts.st_nlink > 0 &&
           ::lstat(path.c_str(), &named_facts) == 0 && open_facts.st_dev == named_facts.st_dev &&
           open_facts.st_ino == named_facts.st_ino;
}

opened_file open_existing(const std::filesystem::path& path, bool lock) {
    opened_file result;
    // O_NOFOLLOW: a link is refused (ELOOP) rather than followed;
    // O_NONBLOCK: a FIFO does not wait for a writer. The type is checked on
    // the open descriptor, so nothing swapped in meanwhile slips past.
    owned_file fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd.is_open()) {
        result.error = last_error();
        result.outcome = errno == ENOENT  ? open_outcome::missing
                         : errno == ELOOP ? open_outcome::foreign
                                          : open_outcome::failed;
        return result;
    }
    struct stat facts {};
    if (::fstat(static_cast<int>(fd.native()), &facts) != 0) {
        result.error = last_error();
        return result;
    }
    if (!S_ISREG(facts.st_mode)) {
        result.outcome = open_outcome::foreign;
        return result;
    }
    if (!lock) {
        result.outcome = open_outcome::opened;
        result.file = std::move(fd);
        return result;
    }
    return locked(std::move(fd), /*wait=*/false);
}

opened_file open_regular_file(const std::filesystem::path& path) {
    opened_file result;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer. The type is then checked on the open descriptor itself, so a
    // file swapped in between cannot slip past.
    owned_file fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.is_open()) {
        result.error = last_error();
        result.outcome = errno == ENOENT ? open_outcome::missing : open_outcome::failed;
        return result;
    }
    struct stat facts {};
    if (::fstat(static_cast<int>(fd.native()), &facts) != 0) {
        result.error = last_error();
        return result;
    }
    result.outcome = S_ISREG(facts.st_mode) ? open_outcome::opened : open_outcome::foreign;
    if (result.outcome == open_outcome::opened) result.file = std::move(fd);
    return result;
}

opened_file create_new_locked(const std::filesystem::path& path) {
    opened_file result;
    for (int attempt = 0; attempt < 100; ++attempt) {
        owned_file fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.is_open()) {
            result.error = last_error();
            return result;
        }
        // The umask can only take permissions away; this makes sure it
        // took none of the owner's.
        if (::fchmod(static_cast<int>(fd.native()), 0600) != 0 || !lock_waiting(static_cast<int>(fd.native()))) {
            result.error = last_error();
            ::unlink(path.c_str());
            return result;
        }
        if (fd.still_named(path)) {
            result.outcome = open_outcome::opened;
            result.file = std::move(fd);
            return result;
        }
        // Taken for an abandoned file and removed before we locked it.
    }
    result.error = std::make_error_code(std::errc::resource_unavailable_try_again);
    return result;
}

opened_file open_lock_file(const std::filesystem::path& path, bool wait) {
    opened_file result;
    owned_file fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
    if (!fd.is_open()) {
        result.error = last_error();
        result.outcome = errno == ELOOP ? open_outcome::foreign : open_outcome::failed;
        return result;
    }
    struct stat facts {};
    if (::fstat(static_cast<int>(fd.native()), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        result.outcome = open_outcome::foreign;
        return result;
    }
    return locked(std::move(fd), wait);
}

}  // namespace platform
