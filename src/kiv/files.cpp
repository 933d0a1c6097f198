#include "files.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/self.hpp"

namespace kiv {
namespace {

std::error_code last_error_or(std::errc fallback) {
    return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(fallback);
}

}  // namespace

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::error_code write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    // A leading dot keeps the partial file out of inbox listings; the pid
    // keeps two writers from sharing one temporary name.
    std::filesystem::path name = ".";
    name += path.filename();
    name += ".";
    name += std::to_string(platform::current_process_id());
    name += ".tmp";
    const std::filesystem::path temporary = path.parent_path() / name;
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
