#pragma once
// Starting a child on POSIX: one way for every runner that starts one.

#include <sys/types.h>

#include "platform/process.hpp"

namespace platform::detail {

// Starts the command on our own standard streams and returns its process id
// without waiting for it. The child gets no other descriptor of ours and
// starts with every signal at its default action, none blocked. Throws
// std::system_error when it cannot be started.
pid_t start_inheriting(const process_command& command);

}  // namespace platform::detail
