/*
 * Splits the process's wide command line into arguments and returns those after the program name
 * as narrow strings, ignoring the argv it is given.
 */
#include "program_arguments.hpp"

#include "platform/text.hpp"

#include <memory>
#include <system_error>

#include <windows.h>
#include <shellapi.h>

namespace kiv {

std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
    wchar_t** const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "cannot read the command line");
    }
    // The pointer array and its strings share one block, so a single LocalFree releases
    // everything, also when narrow or push_back throws.
    const std::unique_ptr<wchar_t*, decltype(&::LocalFree)> owner(wide, &::LocalFree);

    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(platform::narrow(wide[i]));
    return arguments;
}

}  // namespace kiv
