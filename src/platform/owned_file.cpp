/*
 * Builds two shortcuts on the platform's open functions: one throws when it gets no lock, the
 * other turns any failure into nullopt.
 */
#include "platform/owned_file.hpp"

#include "platform/text.hpp"

namespace platform {

owned_file wait_for_lock(const std::filesystem::path& path) {
    auto taken = open_lock_file(path, /*wait=*/true);
    if (taken.outcome != open_outcome::opened) {
        // A foreign file may come without an error code.
        throw std::system_error(taken.error ? taken.error : std::make_error_code(std::errc::not_supported),
                                "cannot lock " + lossy_path_text(path));
    }
    return std::move(taken.file);
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::uintmax_t limit) {
    auto opened = open_regular_file(path);
    if (opened.outcome != open_outcome::opened) return std::nullopt;
    std::string bytes;
    if (opened.file.read_all(limit, bytes)) return std::nullopt;
    // An empty file gives an empty string, not nullopt.
    return bytes;
}

}  // namespace platform
