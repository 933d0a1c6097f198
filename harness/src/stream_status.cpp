#include "stream_status.hpp"

#include <cerrno>
#include <system_error>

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

}  // namespace harness
