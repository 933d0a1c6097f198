// Quoting an argument list for a Windows command line and splitting the line
// again by the C runtime's rules gives the same list back, argv[0] included.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "support/fuzz_input.hpp"
#include "support/property.hpp"
#include "support/split_windows_command_line.hpp"

namespace {

std::string shown(const std::vector<std::string>& list) {
    std::string text = "[";
    for (const auto& item : list) text += "<" + item + ">";
    return text + "]";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> arguments = fuzz::split_fields(data, size);
    // A process always has a program name; an empty list is no command line.
    if (arguments.empty()) return 0;

    std::string line;
    try {
        line = platform::quote_windows_command_line(arguments);
    } catch (const std::invalid_argument&) {
        // The one refusal: argv[0] cannot carry a double quote.
        fuzz::require_property(arguments[0].find('"') != std::string::npos,
                               "quoting refused a list whose program name has no double quote", shown(arguments));
        return 0;
    }
    fuzz::require_property(arguments[0].find('"') == std::string::npos,
                           "quoting accepted a program name with a double quote", shown(arguments));

    const auto split = fuzz::split_windows_command_line(line);
    fuzz::require_property(split == arguments, "splitting the quoted line does not give the list back",
                           shown(arguments) + " -> " + line + " -> " + shown(split));
    return 0;
}
