#include "platform/temp_dir.hpp"

#include "cleanup_registry.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace platform {

// mkdtemp picks the unique name, retries clashes and makes the directory
// mode 0700, so it is private to the user even in a shared /tmp.
temp_dir temp_dir::create_in(const std::filesystem::path& root) {
    std::string name = (root / "handoff-XXXXXX").native();
    detail::run_while_open([&] {
        if (::mkdtemp(name.data()) == nullptr) {
            throw std::system_error(errno, std::system_category(), "cannot create a temporary directory");
        }
        detail::track_directory(name);
    });
    return temp_dir(std::filesystem::path(name));
}

}  // namespace platform
