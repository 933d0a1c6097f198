#include "report/stream_status.hpp"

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

platform::output_file open_named_output_file(const std::filesystem::path& path, platform::output_mode mode,
                                             std::string_view what) {
    const std::string what_text(what);
    try {
        return platform::output_file(path, mode, what_text.c_str());
    } catch (const std::system_error& error) {
        throw named_file_error(error.code(), what_text + " `" + platform::lossy_path_text(path) + "`");
    }
}

}  // namespace harness
