#include "output_file_open.hpp"

namespace platform::detail {

// "e" opens with O_CLOEXEC (glibc, the BSDs and POSIX.1-2024).
std::FILE* open_uninherited(const std::filesystem::path& path, output_mode mode) noexcept {
    return std::fopen(path.c_str(), mode == output_mode::append ? "abe" : "wbe");
}

}  // namespace platform::detail
