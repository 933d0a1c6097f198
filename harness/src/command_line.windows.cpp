#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "command_line.hpp"
#include "platform/text.hpp"

namespace harness {

namespace {
struct local_free {
    void operator()(LPWSTR* memory) const noexcept { LocalFree(memory); }
};
}  // namespace

// argv of main holds the command line in the ANSI code page, which cannot
// hold every name; the UTF-16 command line can.
std::vector<std::string> process_arguments(int argc, char** argv) {
    int count = 0;
    std::unique_ptr<LPWSTR, local_free> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(platform::narrow(wide.get()[i]));
    return arguments;
}

}  // namespace harness
