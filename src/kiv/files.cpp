/*
 * Carries a whole-file write through a hidden sibling: create and lock it, fill it, sync it if
 * asked, rename it into place. An error after creation removes the temporary and is returned.
 * Reads go straight to the platform layer.
 */
#include "files.hpp"

#include "platform/disk_sync.hpp"
#include "platform/file_names.hpp"
#include "platform/owned_file.hpp"
#include "platform/self.hpp"

namespace kiv {

std::optional<std::string> read_file(const std::filesystem::path& path, std::uintmax_t limit) {
    return platform::read_regular_file(path, limit);
}

// `inbox/a.msg` with pid 41 and suffix `tmp` gives `inbox/.a.msg.41.tmp`.
std::filesystem::path hidden_sibling(const std::filesystem::path& path, std::uint32_t pid, std::string_view suffix) {
    std::filesystem::path name = ".";
    name += path.filename();
    name += ".";
    name += std::to_string(pid);
    name += ".";
    name += suffix;
    return path.parent_path() / name;
}

bool remove_if_abandoned(const std::filesystem::path& path) {
    const auto opened = platform::open_existing(path, /*lock=*/true);
    // `opened` keeps the lock until the return, so the removal happens under it.
    return opened.outcome == platform::open_outcome::opened && !platform::remove_file(path);
}

std::error_code write_file_atomically(const std::filesystem::path& path, std::string_view bytes, durability durable,
                                      bool replace) {
    const std::filesystem::path temporary = hidden_sibling(path, platform::current_process_id(), "tmp");
    auto created = platform::create_new_locked(temporary);
    // A writer that had our process id before us was killed mid-write.
    if (created.error == std::errc::file_exists && remove_if_abandoned(temporary)) {
        created = platform::create_new_locked(temporary);
    }
    if (created.outcome != platform::open_outcome::opened) return created.error;

    std::error_code error = created.file.write_all(bytes);
    // Contents must reach the disk before the rename, or a crash could leave the final name on
    // incomplete data.
    if (!error && durable == durability::synced) error = platform::sync_file(created.file);
    if (!error) {
        error =
            replace ? platform::rename_replacing(temporary, path) : platform::rename_without_replacing(temporary, path);
    }
    if (error) {
        (void)platform::remove_file(temporary);
        return error;
    }
    // The rename changes the directory, which needs its own sync; an error here comes back with
    // the new file already in place.
    if (durable == durability::synced) return platform::sync_directory(path.parent_path());
    return {};
}

}  // namespace kiv
