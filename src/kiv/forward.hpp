#pragma once
// Handing the whole run to another executable: exec on POSIX, where the
// process image can be replaced; start-and-wait on Windows, where it cannot.

#include <optional>
#include <string>

#include "platform/process.hpp"

namespace kiv {

struct forward_outcome {
    // Set when the run was forwarded and has ended with this status (Windows).
    std::optional<int> exit_code;
    // Set when forwarding failed: "trampoline exec failed: …" on POSIX,
    // "trampoline spawn failed: …" on Windows.
    std::string failure;
};

// On POSIX returns only on failure.
forward_outcome forward_run(const platform::process_command& command);

}  // namespace kiv
