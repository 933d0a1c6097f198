// write_files <directory>: writes small numbered files into the directory
// one after another until it is killed (or has written a million). The
// first file, "started", holds nothing and tells that it is under way.
#include "support/child.hpp"

#include "platform/text.hpp"

#include <fstream>
#include <string>

int child_main(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return 3;
    const auto directory = platform::path_from_utf8(arguments[0]);
    for (int number = 0; number < 1'000'000; ++number) {
        std::ofstream(directory / ("file-" + std::to_string(number)), std::ios::binary) << number;
        if (number == 10) std::ofstream(directory / "started", std::ios::binary);
    }
    return 0;
}
