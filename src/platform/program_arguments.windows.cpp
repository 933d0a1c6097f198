/*
 * Takes the arguments from the wide command line that Windows keeps for the process, ignoring argc
 * and argv, and converts each with narrow.
 */
#include "platform/program_arguments.hpp"

#include <memory>
#include <system_error>

#include <windows.h>
#include <shellapi.h>

#include "platform/text.hpp"

namespace platform {

namespace {
// CommandLineToArgvW returns the pointers and their strings as one block, so a single LocalFree
// releases them all.
struct local_free {
    void operator()(wchar_t** memory) const noexcept { LocalFree(memory); }
};
}  // namespace

std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
    const std::unique_ptr<wchar_t*, local_free> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!wide) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "cannot read the command line");
    }
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(narrow(wide.get()[i]));
    return arguments;
}

}  // namespace platform
