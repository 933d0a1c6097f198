// write_pid_and_wait <path> <ms>: writes its process id to the file (whole
// or not at all, through a rename), then sleeps, then exits with 0.
#include "support/child.hpp"

#include "platform/self.hpp"
#include "platform/text.hpp"

#include <filesystem>
#include <fstream>

int child_main(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) return 3;
    const auto path = platform::path_from_utf8(arguments[0]);
    auto partial = path;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << platform::current_process_id();
        if (!out.flush()) return 4;
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) return 4;
    child::sleep_ms(static_cast<std::uint32_t>(child::number_argument(arguments[1])));
    return 0;
}
