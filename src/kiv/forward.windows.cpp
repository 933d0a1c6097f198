#include "forward.hpp"

#include <system_error>

namespace kiv {

forward_outcome forward_run(const platform::process_command& command) {
    try {
        const auto code = platform::run_inheriting(command);
        // Windows always reports a code; 1 stands in should it ever not.
        return {code.value_or(1), {}};
    } catch (const std::system_error& error) {
        return {std::nullopt, std::string("trampoline spawn failed: ") + error.what()};
    }
}

}  // namespace kiv
