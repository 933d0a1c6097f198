// exec <program> <args...>: replaces this process by the program, with
// HANDOFF_EXEC_MARK=replaced added to its environment. Only returns (exit
// 4, the error on stderr) when that fails.
#include "support/child.hpp"

#include "platform/process.hpp"
#include "platform/text.hpp"

int child_main(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return 3;
    platform::process_command command;
    command.program = platform::path_from_utf8(arguments[0]);
    command.arguments.assign(arguments.begin() + 1, arguments.end());
    command.environment_overrides.emplace_back("HANDOFF_EXEC_MARK", "replaced");
    const std::error_code error = platform::replace_current_process(command);
    child::write_all(child::stream::error, "exec failed: " + error.message());
    return 4;
}
