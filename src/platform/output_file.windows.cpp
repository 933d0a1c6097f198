#include "output_file_open.hpp"

namespace platform::detail {

// "N" opens with _O_NOINHERIT: the handle under the descriptor is not
// inheritable, and the descriptor is left out of the table the C runtime
// hands to programs it starts (system, _popen, _spawn).
std::FILE* open_uninherited(const std::filesystem::path& path, output_mode mode) noexcept {
    return ::_wfopen(path.c_str(), mode == output_mode::append ? L"abN" : L"wbN");
}

}  // namespace platform::detail
