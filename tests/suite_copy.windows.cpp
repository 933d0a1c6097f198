#include "suite_copy.hpp"

namespace suite {

// Windows handles are not inherited unless made inheritable, and the
// process runner hands a child only its own pipe ends.
void copy_executable(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace suite
