#include <iostream>

#include "commands.hpp"
#include "exit_codes.hpp"

namespace kiv {

int report_failure(std::string_view message)
{
    std::cerr << "kiv: " << message << std::endl;
    return exit_failure;
}

std::optional<std::filesystem::path> state_directory(const run_context& context)
{
    if (!context.environment.zet_home) {
        report_failure("cannot find the state directory: set ZET_HOME, HOME or USERPROFILE");
    }
    return context.environment.zet_home;
}

}  // namespace kiv
