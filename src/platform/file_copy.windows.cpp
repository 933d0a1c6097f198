#include "platform/file_copy.hpp"

#include <system_error>

#include <windows.h>

#include "platform/text.hpp"

namespace platform {

// Handles are not inherited unless made inheritable, and the process
// runner hands a child only its own pipe ends, so no child can hold the
// copy open. CopyFileW copies the attributes along with the bytes.
void copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "cannot copy " + lossy_path_text(from) + " to " + lossy_path_text(to));
    }
}

}  // namespace platform
