#include "files.hpp"

#include <cerrno>
#include <fstream>

#include "platform/self.hpp"

namespace kiv {
namespace {

std::error_code last_error_or(std::errc fallback) {
    return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(fallback);
}

}  // namespace

std::filesystem::path hidden_sibling(const std::filesystem::path& path, std::uint32_t pid, std::string_view suffix) {
    std::filesystem::path name = ".";
    name += path.filename();
    name += ".";
    name += std::to_string(pid);
    name += ".";
    name += suffix;
    return path.parent_path() / name;
}

std::error_code write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path temporary = hidden_sibling(path, platform::current_process_id(), "tmp");
    {
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return last_error_or(std::errc::io_error);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            const auto error = last_error_or(std::errc::io_error);
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return error;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    return error;
}

}  // namespace kiv
