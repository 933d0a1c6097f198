// wait_file <path> <ms>: waits until the file exists (exit 0), or gives up
// after about ms milliseconds (exit 2).
#include "support/child.hpp"

#include "platform/text.hpp"

#include <filesystem>

int child_main(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) return 3;
    const auto path = platform::path_from_utf8(arguments[0]);
    const std::int64_t patience = child::number_argument(arguments[1]);
    for (std::int64_t waited = 0; waited < patience; waited += 10) {
        if (std::filesystem::exists(path)) return 0;
        child::sleep_ms(10);
    }
    return 2;
}
