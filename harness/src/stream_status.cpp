#include "stream_status.hpp"

#include <cerrno>
#include <system_error>

#include "platform/text.hpp"

namespace harness {

// A stream only says that it failed; the C library's errno, when the
// failing call set it, says why.
void throw_if_failed(std::ostream& out, const char* what) {
    if (out) return;
    const int error = errno;
    out.clear();
    throw std::system_error(error != 0 ? std::error_code(error, std::generic_category())
                                       : std::make_error_code(std::errc::io_error),
                            what);
}

std::ofstream open_output_file(const std::filesystem::path& path, std::ios::openmode mode, const char* what) {
    errno = 0;
    std::ofstream file(path, std::ios::binary | mode);
    throw_if_failed(file, what);
    return file;
}

std::ofstream open_named_output_file(const std::filesystem::path& path, std::ios::openmode mode,
                                     std::string_view what) {
    const std::string what_text(what);
    try {
        return open_output_file(path, mode, what_text.c_str());
    } catch (const std::system_error& error) {
        throw named_file_error(error.code(), what_text + " `" + platform::lossy_path_text(path) + "`");
    }
}

}  // namespace harness
