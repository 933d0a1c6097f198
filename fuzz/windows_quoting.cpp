// Quoting an argument list for a Windows command line and splitting the line
// again by the C runtime's rules gives the same list back, argv[0] included.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <string_view>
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

struct split_example {
    std::string_view line;
    std::vector<std::string> arguments;
};

// The C runtime's documented examples, so that a wrong oracle cannot make
// the property pass: the splitter must agree with them before any fuzzing.
void check_splitter_against_examples() {
    const split_example examples[] = {
        {R"(p "a b c" d e)", {"p", "a b c", "d", "e"}},
        {R"(p "ab\"c" "\\" d)", {"p", "ab\"c", "\\", "d"}},
        {R"(p a\\\b d"e f"g h)", {"p", R"(a\\\b)", "de fg", "h"}},
        {R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
        {R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
        {R"(p a"b"" c d)", {"p", R"(ab" c d)"}},
        {R"("C:\Program Files\x.exe" "")", {R"(C:\Program Files\x.exe)", ""}},
        {"p\t x\ny \t", {"p", "x\ny"}},
    };
    for (const auto& example : examples) {
        const auto split = fuzz::split_windows_command_line(example.line);
        fuzz::require_property(split == example.arguments, "the splitter disagrees with the C runtime's examples",
                               [&] { return std::string(example.line) + " -> " + shown(split); });
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    check_splitter_against_examples();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> arguments = fuzz::split_fields(data, size);
    // A process always has a program name; an empty list is no command line.
    if (arguments.empty()) return 0;

    std::string line;
    try {
        line = platform::quote_windows_command_line(arguments);
    } catch (const std::system_error& error) {
        // The one refusal: argv[0] cannot carry a double quote.
        const auto evidence = [&] { return shown(arguments); };
        fuzz::require_property(error.code() == std::errc::invalid_argument,
                               "quoting refused a list with another error than invalid_argument", evidence);
        fuzz::require_property(arguments[0].find('"') != std::string::npos,
                               "quoting refused a list whose program name has no double quote", evidence);
        return 0;
    }
    fuzz::require_property(arguments[0].find('"') == std::string::npos,
                           "quoting accepted a program name with a double quote", [&] { return shown(arguments); });

    const auto split = fuzz::split_windows_command_line(line);
    fuzz::require_property(split == arguments, "splitting the quoted line does not give the list back",
                           [&] { return shown(arguments) + " -> " + line + " -> " + shown(split); });
    return 0;
}
